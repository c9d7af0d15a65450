/*
 * Ties the concrete presentation component types to the string names they are looked up by, with
 * one Register call for each type.
 */
#include "engine/presentation.h"

namespace engine {

void RegisterPresentationClasses() {
  // Renderer and Collider, the bases of several types below, get no entry. Types that also have a
  // Lua class use the same name in both places, so rename them together.
  ComponentClasses::Register<Camera>("Camera");
  ComponentClasses::Register<Animator>("Animator");
  ComponentClasses::Register<ParticleSystem>("ParticleSystem");
  ComponentClasses::Register<ParticleSystemRenderer>("ParticleSystemRenderer");
  ComponentClasses::Register<MeshRenderer>("MeshRenderer");
  ComponentClasses::Register<SkinnedMeshRenderer>("SkinnedMeshRenderer");
  ComponentClasses::Register<LineRenderer>("LineRenderer");
  ComponentClasses::Register<NavMeshAgent>("NavMeshAgent");
  ComponentClasses::Register<BoxCollider>("BoxCollider");
  ComponentClasses::Register<SphereCollider>("SphereCollider");
  ComponentClasses::Register<EventTrigger>("EventTrigger");
  ComponentClasses::Register<VideoPlayer>("VideoPlayer");
  ComponentClasses::Register<PostProcessLayer>("PostProcessLayer");
  ComponentClasses::Register<PostProcessVolume>("PostProcessVolume");
}

}  // namespace engine
