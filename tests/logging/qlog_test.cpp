#include "logging/qlog.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/engine.h"
#include "log_test_support.h"
#include "logging/qfile_log_output.h"

namespace {

using Tarnwell::QLog;
using namespace logging_test;

class QLogTest : public ::testing::Test {
 protected:
  QLogTest() { Tarnwell::RegisterLoggingComponents(); }

  QLog* AddFromScene() {
    engine::Object* holder = m_engine.CreateObject("QLogHolder");
    return dynamic_cast<QLog*>(holder->AddComponent(QLog::CLASS_NAME, nlohmann::json::object()));
  }
  // Takes the first output to be the file output: the static_cast does not check the type, while
  // at(0) throws if there is no output.
  static std::filesystem::path FileOf(const QLog& log) {
    return static_cast<const Tarnwell::QFileLogOutput&>(*log.Capture()->Outputs().at(0)).FilePath();
  }

  // Members are destroyed in reverse order, so the engine is gone before the folder it writes
  // into.
  QuietEngineLog m_log;
  TempFolder m_root;
  engine::Engine m_engine{{.root = m_root.Path()}};
};

TEST_F(QLogTest, WritesEveryLineOnceIntoThePersistentLogFolder) {
  QLog* log = AddFromScene();
  ASSERT_NE(log, nullptr);
  ASSERT_NE(log->Capture(), nullptr);
  const auto file = FileOf(*log);
  EXPECT_EQ(file.parent_path(), std::filesystem::path(m_engine.GetDevice().PersistentDataPath()) / "Log");

  std::thread([] { engine::Log::Warning("===-worker line"); }).join();
  engine::Log::Info("===-main line");
  QLog::Assert(true, "===-never written");
  QLog::Assert(false, "===-assert failed");
  m_engine.Step();      // the frame hands the worker's line to main-thread listeners
  m_engine.Shutdown();  // quit notification closes the file, then the component goes
  engine::Log::Info("===-after quit");

  const std::string text = ReadFile(file);
  EXPECT_EQ(CountOf(text, "===-worker line"), 1u) << text;
  EXPECT_EQ(CountOf(text, "===-main line"), 1u);
  EXPECT_EQ(CountOf(text, "===-never written"), 0u);
  EXPECT_EQ(CountOf(text, "===-assert failed"), 1u);
  EXPECT_EQ(CountOf(text, "===-after quit"), 0u);
  EXPECT_EQ(CountOf(text, std::string(117, '_')), 2u);
}

TEST_F(QLogTest, DestroyedComponentStopsListening) {
  QLog* log = AddFromScene();
  const auto file = FileOf(*log);
  log->Destroy();
  m_engine.Step();
  engine::Log::Info("===-nobody listens");  // must not reach a destroyed sink
  EXPECT_EQ(CountOf(ReadFile(file), "===-nobody listens"), 0u);
}

}  // namespace
