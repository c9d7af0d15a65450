// What game scripts may reach of Lua's own libraries: the unsafe ones only
// when the app's settings allow them, files only inside the device folders.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "script_host_support.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using scripthost_test::ScriptHostTest;

// Puts one file under the data folder of root_ and one in a separate temporary folder, so that a
// test can aim the same call at either side of the border.
class ScriptSandboxTest : public ScriptHostTest {
 protected:
  ScriptSandboxTest() {
    root_.Write("data/inside.txt", "inside");
    std::ofstream(outside_ / "secret.txt") << "secret";
  }
  // `libraries` is pasted raw between the brackets of a JSON array, so each name has to bring its
  // own quotes, and several names their commas.
  void AllowInSettings(const std::string& libraries) {
    root_.Write("package/PlayerSettings.json", R"({"scriptLibraries": [)" + libraries + "]}");
  }
  // Runs `chunk` in a protected call; the error text, or "ok".
  std::string Outcome(const std::string& chunk) {
    // The chunk becomes the body of a Lua function on a single line, so a `--` comment in it would
    // swallow the closing `end`. A syntax error breaks the whole string before pcall can run; when
    // DoString yields no string, the outcome is "no result".
    return Lua()
        .State()
        ->DoString<std::string>("local ok, e = pcall(function() " + chunk + " end) return ok and 'ok' or tostring(e)")
        .value_or("no result");
  }
  // Nothing is escaped: a quote or a backslash in the path would change the Lua string it is
  // pasted into.
  std::string Quoted(const fs::path& path) const { return "'" + path.string() + "'"; }

  // Has to stay above outside_, which is initialised from its path; members are built in the order
  // of their declaration.
  testsupport::TempFolder outsideFolder_{"tw_outside"};
  fs::path outside_ = outsideFolder_.Path();
};

// `name` is what the settings list and the error text must contain, `call` the Lua statement that
// tries it.
struct Library {
  const char* name;
  const char* call;
};
const Library kUnsafe[] = {
    {"os.execute", "os.execute('true')"},
    {"io.popen", "io.popen('true')"},
    {"package.loadlib", "package.loadlib('libc.so.6', 'system')"},
    {"ffi", "require('ffi')"},
    {"debug", "debug.getregistry()"},
};

TEST_F(ScriptSandboxTest, UnsafeLibrariesRaiseAClearErrorUnlessTheSettingsAllowThem) {
  for (const Library& library : kUnsafe) {
    SCOPED_TRACE(library.name);
    // No settings were written by this test, so this is the default state: the error has to say
    // that the library is barred and also which one.
    const std::string outcome = Outcome(library.call);
    EXPECT_NE(outcome.find("is not available to game scripts"), std::string::npos) << outcome;
    EXPECT_NE(outcome.find(library.name), std::string::npos) << outcome;
  }
  // What a script may well use stays.
  EXPECT_EQ(Outcome("assert(debug.traceback('here'):find('here'))"), "ok");
  // os.time and os.clock still work although os.execute in the same table raises, so the barring
  // goes by function and not by table.
  EXPECT_EQ(Outcome("assert(os.time() > 0 and os.clock() >= 0 and type(require('cjson').encode) == 'function')"), "ok");
}

TEST_F(ScriptSandboxTest, TheSettingsAllowEachLibraryByName) {
  // The last name matches no library. It must not keep the five real ones from being allowed.
  AllowInSettings(R"("os.execute", "debug", "ffi", "package.loadlib", "io.popen", "no.such.library")");
  EXPECT_EQ(Outcome("assert(os.execute() ~= 0)"), "ok");  // asks only whether a shell exists
  EXPECT_EQ(Outcome("assert(debug.getinfo(1).currentline)"), "ok");
  EXPECT_EQ(Outcome("assert(require('ffi').sizeof('int') == 4)"), "ok");
  // Looks at the types alone, so no process is started and no native library is loaded.
  EXPECT_EQ(Outcome("assert(type(package.loadlib) == 'function' and type(io.popen) == 'function')"), "ok");
  EXPECT_NE(log_.Messages(engine::LogType::Error).size(), 0u);  // the unknown name is reported
}

// require answers from package.loaded without a search, which is how the first check passes. The
// second empties that entry and sets package.cpath, so require has to search anew, and must still
// end in the not-found error.
TEST_F(ScriptSandboxTest, CModulesLoadOnlyFromWhatTheHostOpened) {
  EXPECT_EQ(Outcome("assert(type(require('lpeg').match) == 'function')"), "ok");  // the host's copy
  // Loaded anew from its file, it would be native code of the script's choosing.
  const std::string reload = "package.loaded.lpeg = nil package.cpath = '" TARNWELL_LUA_CPATH "' require('lpeg')";
  const std::string outcome = Outcome(reload);
  EXPECT_NE(outcome.find("module 'lpeg' not found"), std::string::npos) << outcome;
}

TEST_F(ScriptSandboxTest, FilesAreReachedOnlyInsideTheDeviceFolders) {
  const fs::path inside = root_.Path() / "data" / "inside.txt";
  const fs::path secret = outside_ / "secret.txt";
  Lua();
  struct Case {
    const char* name;
    std::string chunk;
    const char* outcome;  // "ok" or a part of the error
  };
  // "climb out" begins with the allowed data folder and then steps up with the relative path to
  // the secret, so comparing the start of the path alone would let it through. The rename has an
  // allowed source, so there the refusal must come from the destination.
  const Case cases[] = {
      {"read inside", "assert(io.open(" + Quoted(inside) + "):read('*a') == 'inside')", "ok"},
      {"write inside",
       "local f = assert(io.open(" + Quoted(root_.Path() / "data" / "new.txt") + ", 'w')) f:write('x') f:close()",
       "ok"},
      {"lines inside", "for l in io.lines(" + Quoted(inside) + ") do assert(l == 'inside') end", "ok"},
      {"open outside", "assert(io.open(" + Quoted(secret) + "))", "io.open refuses a path outside the device folders"},
      {"climb out",
       "assert(io.open(" + Quoted(root_.Path() / "data" / fs::relative(secret, root_.Path() / "data")) + "))",
       "io.open refuses"},
      {"lines outside", "io.lines(" + Quoted(secret) + ")", "io.lines refuses"},
      {"input outside", "io.input(" + Quoted(secret) + ")", "io.input refuses"},
      {"output outside", "io.output(" + Quoted(outside_ / "new.txt") + ")", "io.output refuses"},
      {"remove outside", "assert(os.remove(" + Quoted(secret) + "))", "os.remove refuses"},
      {"rename out", "assert(os.rename(" + Quoted(inside) + ", " + Quoted(outside_ / "moved.txt") + "))",
       "os.rename refuses"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string outcome = Outcome(c.chunk);
    EXPECT_NE(outcome.find(c.outcome), std::string::npos) << outcome;
  }
  // An error text does not prove that nothing happened, so the disk is checked as well: the secret
  // was not removed and the inside file was not moved away.
  EXPECT_TRUE(fs::exists(secret));
  EXPECT_TRUE(fs::exists(inside));
  // io.output opens a named file for writing, so a refusal that came too late would leave an empty
  // file here.
  EXPECT_FALSE(fs::exists(outside_ / "new.txt"));
  EXPECT_FALSE(fs::exists(outside_ / "moved.txt"));
}

TEST_F(ScriptSandboxTest, ALinkInsideADeviceFolderDoesNotLeadOut) {
  // The link's own path lies inside data; only following it shows that the target is outside.
  fs::create_symlink(outside_ / "secret.txt", root_.Path() / "data" / "link.txt");
  const std::string outcome = Outcome("assert(io.open(" + Quoted(root_.Path() / "data" / "link.txt") + "))");
  EXPECT_NE(outcome.find("io.open refuses"), std::string::npos) << outcome;
}

}  // namespace
