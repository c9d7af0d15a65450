#include "tween/tween.h"

#include <algorithm>

namespace tween {
namespace detail {

// A repetition this close to its end counts as ended, so that frame times
// that add up to the duration only up to rounding end it on time.
constexpr double kEndTolerance = 1e-6;

float TweenCore::Eased(float progress) const { return curve_ ? curve_(progress) : Evaluate(ease_, progress); }

void TweenCore::ApplyProgress(float progress) {
  const float forward = RunsBackwards(completedLoops_) ? 1 - progress : progress;
  Apply(Eased(forward));
}

void TweenCore::Step(float delta) {
  if (ended_ || paused_) return;
  if (alive_ && !alive_()) {
    Finish(Ending::TargetGone);
    return;
  }
  delta = std::max(delta, 0.0f);
  if (!started_) {
    delay_ -= delta;
    if (delay_ > 0) return;
    delta = -delay_;
    delay_ = 0;
  }
  stepping_ = true;
  if (!started_) {
    started_ = true;
    Begin();
  }
  elapsed_ += delta;
  Advance();
  stepping_ = false;
  if (ended_) ReleaseCallbacks();
}

// Plays out the time gathered in elapsed_: possibly several repetitions when
// a frame is long, each ending exactly on its end value.
void TweenCore::Advance() {
  while (!ended_) {
    if (duration_ > 0 && elapsed_ + kEndTolerance < duration_) {
      ApplyProgress(static_cast<float>(elapsed_ / duration_));
      if (!ended_) Run(onUpdate_);
      return;
    }
    ApplyProgress(1);
    if (!ended_) Run(onUpdate_);
    if (ended_) return;
    ++completedLoops_;
    Run(onStepComplete_);
    if (ended_) return;
    if (loops_ >= 0 && completedLoops_ >= loops_) {
      Finish(Ending::Completed);
      return;
    }
    if (duration_ <= 0) {
      elapsed_ = 0;
      return;  // an instant repetition runs once per update, never in a tight loop
    }
    elapsed_ -= duration_;
  }
}

void TweenCore::Kill(bool complete) {
  if (ended_ || completing_) return;  // a kill from inside the final write is already under way
  if (alive_ && !alive_()) {
    Finish(Ending::TargetGone);  // nothing left to write the final value into
    return;
  }
  if (!complete) {
    Finish(killedCountsAsComplete_ ? Ending::KilledAndCompleted : Ending::Killed);
    return;
  }
  if (!started_) {
    started_ = true;
    Begin();
  }
  // The final value: the end of the last repetition (or, when it repeats
  // forever, of the current one).
  if (loops_ >= 0) completedLoops_ = std::max(completedLoops_, loops_ - 1);
  const bool wasStepping = stepping_;
  stepping_ = true;
  completing_ = true;
  ApplyProgress(1);
  if (!ended_) Run(onUpdate_);
  stepping_ = wasStepping;
  completing_ = false;
  if (!ended_) {
    completedLoops_ = loops_ >= 0 ? loops_ : completedLoops_ + 1;
    Finish(Ending::KilledAndCompleted);
  }
}

void TweenCore::Finish(Ending how) {
  ended_ = true;
  // Taken out before they run, so a callback that ends the tween again or
  // releases callbacks never destroys the function that is running.
  auto complete = std::move(onComplete_);
  auto kill = std::move(onKill_);
  if (how == Ending::Completed || how == Ending::KilledAndCompleted) Run(complete);
  Run(kill);
  if (!stepping_) ReleaseCallbacks();
}

void TweenCore::ReleaseCallbacks() {
  alive_ = nullptr;
  curve_ = nullptr;
  onUpdate_ = nullptr;
  onStepComplete_ = nullptr;
  onComplete_ = nullptr;
  onKill_ = nullptr;
  ReleaseAccessors();
}

}  // namespace detail

// ---- Tweener ----

bool Tweener::IsActive() const {
  auto core = Lock();
  return core && !core->ended_;
}

namespace {
// Applies a change to the tween if it is still running.
template <class Change>
Tweener& Configure(Tweener& self, const std::shared_ptr<detail::TweenCore>& core, Change change) {
  if (core && !core->Ended()) change(*core);
  return self;
}
}  // namespace

Tweener& Tweener::SetEase(Ease ease) {
  return Configure(*this, Lock(), [&](detail::TweenCore& c) {
    c.ease_ = ease;
    c.curve_ = nullptr;
  });
}

Tweener& Tweener::SetEase(EaseFunction curve) {
  return Configure(*this, Lock(), [&](detail::TweenCore& c) {
    c.ease_ = Ease::Linear;
    c.curve_ = std::move(curve);
  });
}

Tweener& Tweener::SetDelay(float seconds) {
  return Configure(*this, Lock(), [&](detail::TweenCore& c) {
    if (!c.started_) c.delay_ = std::max(seconds, 0.0f);
  });
}

Tweener& Tweener::SetLoops(int loops, LoopType type) {
  return Configure(*this, Lock(), [&](detail::TweenCore& c) {
    c.loops_ = loops < 0 ? kInfiniteLoops : std::max(loops, 1);
    c.loopType_ = type;
  });
}

Tweener& Tweener::SetTarget(TargetId target) {
  return Configure(*this, Lock(), [&](detail::TweenCore& c) { c.target_ = target; });
}

Tweener& Tweener::SetKind(int kind) {
  return Configure(*this, Lock(), [&](detail::TweenCore& c) { c.kind_ = kind; });
}

Tweener& Tweener::SetUpdate(UpdateType type) {
  return Configure(*this, Lock(), [&](detail::TweenCore& c) { c.updateType_ = type; });
}

Tweener& Tweener::SetKilledCountsAsComplete(bool counts) {
  return Configure(*this, Lock(), [&](detail::TweenCore& c) { c.killedCountsAsComplete_ = counts; });
}

Tweener& Tweener::SetAliveCheck(std::function<bool()> alive) {
  return Configure(*this, Lock(), [&](detail::TweenCore& c) { c.alive_ = std::move(alive); });
}

Tweener& Tweener::OnUpdate(std::function<void()> callback) {
  return Configure(*this, Lock(), [&](detail::TweenCore& c) { c.onUpdate_ = std::move(callback); });
}

Tweener& Tweener::OnStepComplete(std::function<void()> callback) {
  return Configure(*this, Lock(), [&](detail::TweenCore& c) { c.onStepComplete_ = std::move(callback); });
}

Tweener& Tweener::OnComplete(std::function<void()> callback) {
  return Configure(*this, Lock(), [&](detail::TweenCore& c) { c.onComplete_ = std::move(callback); });
}

Tweener& Tweener::OnKill(std::function<void()> callback) {
  return Configure(*this, Lock(), [&](detail::TweenCore& c) { c.onKill_ = std::move(callback); });
}

void Tweener::Kill(bool complete) {
  if (auto core = Lock()) core->Kill(complete);
}

void Tweener::Pause() {
  Configure(*this, Lock(), [](detail::TweenCore& c) { c.paused_ = true; });
}

void Tweener::Play() {
  Configure(*this, Lock(), [](detail::TweenCore& c) { c.paused_ = false; });
}

bool Tweener::IsPlaying() const {
  auto core = Lock();
  return core && !core->ended_ && !core->paused_;
}

float Tweener::Duration() const {
  auto core = Lock();
  return core ? core->duration_ : 0;
}

float Tweener::Elapsed() const {
  auto core = Lock();
  return core ? static_cast<float>(core->elapsed_) : 0;
}

int Tweener::CompletedLoops() const {
  auto core = Lock();
  return core ? core->completedLoops_ : 0;
}

TargetId Tweener::Target() const {
  auto core = Lock();
  return core ? core->target_ : 0;
}

int Tweener::Kind() const {
  auto core = Lock();
  return core ? core->kind_ : 0;
}

// ---- Manager ----

Manager::~Manager() = default;

Manager& Manager::Default() {
  static Manager manager;
  return manager;
}

Tweener Manager::Add(std::shared_ptr<detail::TweenCore> core) {
  Tweener handle(core);
  tweens_.push_back(std::move(core));
  return handle;
}

void Manager::Update(float scaledDelta, float unscaledDelta) {
  ++walking_;
  // By index and up to the count at the start: callbacks may append tweens,
  // which moves the vector but not the tweens themselves.
  const std::size_t count = tweens_.size();
  for (std::size_t i = 0; i < count; ++i) {
    detail::TweenCore* core = tweens_[i].get();
    core->Step(core->updateType_ == UpdateType::Unscaled ? unscaledDelta : scaledDelta);
  }
  --walking_;
  DropEnded();
}

int Manager::Kill(TargetId target, bool complete) {
  if (target == 0) return 0;
  return KillWhere([target](const detail::TweenCore& core) { return core.target_ == target; }, complete);
}

int Manager::KillKind(TargetId target, int kind, bool complete) {
  if (target == 0 || kind == 0) return 0;
  return KillWhere([=](const detail::TweenCore& core) { return core.target_ == target && core.kind_ == kind; },
                   complete);
}

int Manager::KillAll(bool complete) {
  return KillWhere([](const detail::TweenCore&) { return true; }, complete);
}

int Manager::KillWhere(const std::function<bool(const detail::TweenCore&)>& matches, bool complete) {
  // Collected first: completion callbacks may start or kill tweens.
  std::vector<std::shared_ptr<detail::TweenCore>> hits;
  for (const auto& core : tweens_) {
    if (!core->ended_ && matches(*core)) hits.push_back(core);
  }
  ++walking_;
  for (const auto& core : hits) core->Kill(complete);
  --walking_;
  DropEnded();
  return static_cast<int>(hits.size());
}

bool Manager::IsTweening(TargetId target) const {
  if (target == 0) return false;
  return std::any_of(tweens_.begin(), tweens_.end(),
                     [&](const auto& core) { return !core->ended_ && core->target_ == target; });
}

std::size_t Manager::ActiveCount() const {
  return static_cast<std::size_t>(
      std::count_if(tweens_.begin(), tweens_.end(), [](const auto& core) { return !core->ended_; }));
}

void Manager::DropEnded() {
  if (walking_ > 0) return;
  std::erase_if(tweens_, [](const auto& core) { return core->ended_; });
}

}  // namespace tween
