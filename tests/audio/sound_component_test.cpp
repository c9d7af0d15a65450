// Sound groups and agents: which agent a request takes, serials, fades on
// unscaled time, pause and resume, and the component's scene handling.

#include "audio/sound_component.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "sound_fixture.h"

namespace soundtest {
namespace {

using Tarnwell::SoundAgent;
using Tarnwell::SoundComponent;
using Tarnwell::SoundGroup;
using SC = Tarnwell::SoundComponent;

class SoundComponentTest : public SoundTest {
 protected:
  SoundComponentTest() : SoundTest(false), clip_(ToneClip(5, 440)), shortClip_(ToneClip(0.25, 440)) {}
  // One group "G" of `agents` agents.
  std::vector<SoundAgent*> Group(int agents, bool avoid = false) {
    Component({SoundGroup{.m_Name = "G", .m_AvoidBeingReplacedBySamePriority = avoid, .m_AgentHelperCount = agents}});
    return SC::GetGroup("G")->Agents();
  }
  int Play(int priority = 0, float volume = 1, float fadeIn = 0) {
    return SC::PlaySound("G", clip_.get(),
                         {.priority = priority, .volume = volume, .loop = true, .fadeInSeconds = fadeIn});
  }
  // Volumes of `agent` at the end of each frame while `seconds` pass.
  std::vector<float> VolumesOver(const SoundAgent& agent, double seconds) {
    std::vector<float> volumes;
    for (int i = 0; i < static_cast<int>(std::lround(seconds / kFrame)); ++i) {
      Frames(1);
      volumes.push_back(agent.Volume());
    }
    return volumes;
  }

  std::unique_ptr<engine::AudioClip> clip_;
  std::unique_ptr<engine::AudioClip> shortClip_;
};

// Agents are set up playing at the given priorities (nullopt: left free),
// then a request of `request` priority arrives.
struct ChoiceCase {
  const char* row;
  std::vector<std::optional<int>> agents;
  bool avoid;
  int request;
  int expected;  // index of the agent taken, -1 for a dropped request
};

class AgentChoice : public SoundComponentTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(AgentChoice, TakesAFreeAgentOrTheLeastImportantPlayingOne) {
  const ChoiceCase& c = GetParam();
  std::vector<SoundAgent*> agents = Group(static_cast<int>(c.agents.size()), c.avoid);
  for (const auto& priority : c.agents) ASSERT_GT(Play(priority.value_or(0)), 0);
  for (std::size_t i = 0; i < c.agents.size(); ++i) {
    if (!c.agents[i]) agents[i]->Stop();
  }
  const int serial = Play(c.request);
  if (c.expected < 0) {
    EXPECT_EQ(serial, -1) << c.row;
    return;
  }
  ASSERT_GT(serial, 0) << c.row;
  EXPECT_EQ(agents[c.expected]->SerialId, serial) << c.row;
  EXPECT_EQ(agents[c.expected]->Priority(), c.request) << c.row;
  EXPECT_TRUE(agents[c.expected]->IsPlaying()) << c.row;
}

INSTANTIATE_TEST_SUITE_P(
    , AgentChoice,
    ::testing::Values(ChoiceCase{"equal priority replaces the first", {0, 0}, false, 0, 0},
                      ChoiceCase{"equal priority is dropped when the group avoids it", {0, 0}, true, 0, -1},
                      ChoiceCase{"the first of the least important", {5, 2, 2}, false, 10, 1},
                      ChoiceCase{"a free agent later wins over a less important one", {0, std::nullopt}, false, 5, 1},
                      ChoiceCase{"a free agent wins over an equal one", {3, std::nullopt, 3}, false, 3, 1},
                      ChoiceCase{"less important beats an earlier equal one", {4, 1}, false, 4, 1},
                      ChoiceCase{"nothing less important: dropped", {5, 5}, false, 3, -1}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(SoundComponentTest, AStopWithFadeLowersTheVolumeOverItsTimeThenFreesTheAgent) {
  for (float timeScale : {1.0f, 0.0f}) {  // a paused game still finishes its fades
    SCOPED_TRACE(timeScale);
    std::vector<SoundAgent*> agents = timeScale == 1 ? Group(1) : SC::GetGroup("G")->Agents();
    SoundAgent& agent = *agents[0];
    E().GetTime().SetTimeScale(timeScale);
    const int serial = Play(0, 0.8f);
    Frames(3);
    SC::StopSound("G", serial, 0.7f);
    const std::vector<float> volumes = VolumesOver(agent, 0.85);
    // Falls frame by frame and reaches 0 after about 0.7 s; then the agent
    // is reset to full volume for its next sound.
    const auto silentAt = std::find_if(volumes.begin(), volumes.end(), [](float v) { return v < 0.01f; });
    ASSERT_NE(silentAt, volumes.end());
    for (auto at = volumes.begin() + 1; at < silentAt; ++at) ASSERT_LT(*at, *(at - 1)) << at - volumes.begin();
    const double seconds = static_cast<double>(silentAt - volumes.begin() + 1) * kFrame;
    EXPECT_NEAR(seconds, 0.7, 2.5 * kFrame);
    EXPECT_NEAR(volumes[20], 0.8 * (1 - 21 * kFrame / 0.7), 0.04) << "linear in time";
    // Stopped and reset: idle, no clip, full volume again.
    EXPECT_FALSE(agent.IsPlaying());
    EXPECT_EQ(agent.Clip(), nullptr);
    EXPECT_FLOAT_EQ(agent.Volume(), 1);
    // The next request on this agent is heard at its own volume.
    ASSERT_GT(Play(0, 0.6f), 0);
    Frames(2);
    EXPECT_TRUE(agent.IsPlaying());
    EXPECT_FLOAT_EQ(agent.Volume(), 0.6f);
    agent.Stop();
  }
}

TEST_F(SoundComponentTest, AReplacedSerialStopsNothing) {
  std::vector<SoundAgent*> agents = Group(1);
  const int first = Play();
  const int second = Play();  // takes the only agent over
  ASSERT_GT(second, first);
  for (int stale : {first, 0, -1}) {
    SC::StopSound("G", stale, 0);
    SC::PauseSound("G", stale, 0);
    Frames(1);
    EXPECT_TRUE(agents[0]->IsPlaying()) << stale;
    EXPECT_FALSE(agents[0]->Source()->IsPaused()) << stale;
  }
  SC::StopSound("G", second, 0);
  Frames(1);
  EXPECT_FALSE(agents[0]->IsPlaying());
}

TEST_F(SoundComponentTest, AFinishedSoundFreesItsAgentOnTheNextFrame) {
  std::vector<SoundAgent*> agents = Group(1);
  const int serial = SC::PlaySound("G", shortClip_.get());
  ASSERT_GT(serial, 0);
  Frames(14);  // 0.23 s
  EXPECT_TRUE(agents[0]->IsPlaying());
  Frames(3);
  EXPECT_FALSE(agents[0]->IsPlaying());
  Frames(1);
  EXPECT_EQ(agents[0]->Clip(), nullptr);
}

TEST_F(SoundComponentTest, PauseAndResumeWithFadesComeBackToTheVolumeBeforeThePause) {
  std::vector<SoundAgent*> agents = Group(2);
  SoundAgent& steady = *agents[0];
  SoundAgent& fadingIn = *agents[1];
  const int a = Play(0, 0.7f);
  const int b = Play(0, 0.9f, 1.0f);  // fading in over 1 s
  Frames(10);
  ASSERT_LT(fadingIn.Volume(), 0.5f);
  SC::PauseSound("G", a, 0.3f);
  SC::PauseSound("G", b, 0);  // in the middle of its fade-in
  Frames(30);
  EXPECT_TRUE(steady.Source()->IsPaused());
  EXPECT_TRUE(fadingIn.Source()->IsPaused());
  EXPECT_TRUE(steady.IsPlaying()) << "a paused agent keeps its sound";
  SC::ResumeSound("G", a, 0.3f);
  SC::ResumeSound("G", b, 0);
  Frames(30);
  EXPECT_FLOAT_EQ(steady.Volume(), 0.7f);
  EXPECT_FLOAT_EQ(fadingIn.Volume(), 0.9f) << "the full volume, not the partial one of the fade";
  EXPECT_TRUE(steady.Source()->IsPlaying());
}

TEST_F(SoundComponentTest, ResumeLeavesAgentsThatWereNeverPausedAsTheyAre) {
  std::vector<SoundAgent*> agents = Group(1);
  Play(0, 0.6f);
  Frames(2);
  SC::ResumeGroupAll("G", 0);
  SC::ResumeAll();
  Frames(2);
  EXPECT_FLOAT_EQ(agents[0]->Volume(), 0.6f);
  SC::PauseAll();
  SC::PauseAll();  // twice: the second must not take the silence for the volume
  SC::ResumeAll();
  Frames(2);
  EXPECT_FLOAT_EQ(agents[0]->Volume(), 0.6f);
  EXPECT_TRUE(agents[0]->Source()->IsPlaying());
}

TEST_F(SoundComponentTest, AnUnknownGroupIsAnErrorLineNotAnException) {
  Group(1);
  EXPECT_EQ(SC::PlaySound("Gx", clip_.get()), -1);
  EXPECT_NO_THROW(SC::StopSound("Gx", 1, 0));
  EXPECT_TRUE(log_.Has("Sound group 'Gx' does not exist.", engine::LogType::Error));
  EXPECT_EQ(SC::PlaySound("G", nullptr), -1) << "no clip: nothing plays, no serial";
}

TEST_F(SoundComponentTest, BuildsNamedGroupsAndAgentsRoutedThroughTheMixer) {
  auto* component = E().CreateObject("Sound")->AddComponent<SoundComponent>();
  component->ApplyFields(nlohmann::json::parse(R"({
      "groups": [{"name": "Music", "agentHelperCount": 2}, {"name": "Sound", "agentHelperCount": "many"}],
      "mixerGroups": ["Music", "Music/1"]})"));
  component->EnsureBuilt();
  EXPECT_EQ(component->SoundGroupCount(), 2);
  engine::Object* music = E().Find("Sound/Sound Instances/Sound Group - Music");
  ASSERT_NE(music, nullptr);
  ASSERT_NE(E().Find("Sound/Sound Instances/Sound Group - Music/Sound Agent Helper - Music - 1"), nullptr);
  auto agents = SC::GetGroup("Music")->Agents();
  ASSERT_EQ(agents.size(), 2u);
  EXPECT_EQ(SC::GetGroup("Music")->Name(), "Sound Group - Music");
  EXPECT_EQ(agents[0]->AudioMixerGroup()->Path(), "Master/Music") << "the group's mixer group";
  EXPECT_EQ(agents[1]->AudioMixerGroup()->Path(), "Master/Music/1") << "its own when the mixer has one";
  EXPECT_EQ(SC::GetGroup("Sound")->Agents().size(), 1u) << "a count of the wrong type reads as the default";
  EXPECT_EQ(SC::GetGroup("Sound")->AudioMixerGroup()->Path(), "Master");
  EXPECT_TRUE(E().Find("Sound")->SurvivesSceneLoads());
}

TEST_F(SoundComponentTest, ASceneWithItsOwnListenerTurnsTheComponentsListenerOff) {
  SoundComponent& component = Component({});
  ASSERT_NE(component.Listener(), nullptr);
  E().LoadScene(engine::SceneDescription::Parse(R"({"name": "Quiet", "objects": [{"name": "Nobody"}]})").value());
  EXPECT_TRUE(component.Listener()->Enabled());
  E().LoadScene(engine::SceneDescription::Parse(R"({"name": "Battle", "objects": [
      {"name": "Camera", "components": [{"class": "AudioListener"}]}]})")
                    .value());
  EXPECT_FALSE(component.Listener()->Enabled());
}

}  // namespace
}  // namespace soundtest
