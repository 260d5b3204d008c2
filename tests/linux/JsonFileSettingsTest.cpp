/*
 * Tests a settings store that keeps string values in a JSON file, using real files in a temporary
 * folder. The tests change values through the store or damage its files directly. They then read
 * back through the same store, a second store on the same paths or the raw files, which separates
 * what is held in memory from what reached the disk. Captured console lines show what was
 * reported.
 */
#include "linux/JsonFileSettings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "FileTestSupport.h"
#include "base/Log.h"
#include "sim/TempFiles.h"

namespace tarvello {
namespace {

namespace fs = std::filesystem;
using testing::fileMode;
using testing::readText;
using testing::writeText;

class JsonFileSettingsTest : public ::testing::Test {
  protected:
    // The managed file lies outside the settings directory, so it never shows up in
    // directoryNames().
    JsonFileSettings::Paths paths() const {
        return {temp.root() / "config" / "tarvello-screen", temp.root() / "managed.json"};
    }
    fs::path settingsFile() const { return paths().directory / "settings.json"; }
    std::vector<std::string> directoryNames() const { return testing::directoryNames(paths().directory); }

    TempFiles temp;
    ConsoleCapture console;
};

TEST_F(JsonFileSettingsTest, RoundTripsThroughAPrivateFile) {
    {
        JsonFileSettings settings(paths());
        EXPECT_FALSE(settings.value("deviceId"));
        EXPECT_TRUE(settings.setValue("deviceId", "D-1"));
        // The value is itself JSON text with quotes, a backslash and a non-ASCII letter, so it
        // must be escaped on writing and come back unchanged.
        EXPECT_TRUE(settings.setValue("data", "{\"a\":\"é\\n\"}"));
        EXPECT_TRUE(settings.setValue("outputDisplayUUID", "x"));
        EXPECT_TRUE(settings.remove("outputDisplayUUID"));
        // Removing a key that was never set counts as success.
        EXPECT_TRUE(settings.remove("never-set"));
    }
    // The first store is gone by now, so these values can only come from the file.
    JsonFileSettings reloaded(paths());
    EXPECT_EQ(reloaded.value("deviceId"), "D-1");
    EXPECT_EQ(reloaded.value("data"), "{\"a\":\"é\\n\"}");
    EXPECT_FALSE(reloaded.value("outputDisplayUUID"));
    EXPECT_EQ(fileMode(settingsFile()), 0600u);
    EXPECT_EQ(fileMode(paths().directory), 0700u);
    EXPECT_EQ(directoryNames(), std::vector<std::string>{"settings.json"});
    EXPECT_TRUE(console.lines().empty());
}

TEST_F(JsonFileSettingsTest, AnInterruptedWriteLeavesTheOldFileWhole) {
    {
        JsonFileSettings settings(paths());
        ASSERT_TRUE(settings.setValue("deviceId", "old"));
    }
    // A crash between writing the temporary file and renaming it over the settings.
    writeText(paths().directory / ("settings.json.tmp-" + std::to_string(::getpid() + 1) + "-7"),
              "{\"deviceId\": \"ne");

    // The stray file's name carries getpid() + 1, so it looks like one left by another process.
    JsonFileSettings settings(paths());
    EXPECT_EQ(settings.value("deviceId"), "old");
    EXPECT_EQ(directoryNames(), std::vector<std::string>{"settings.json"});  // the stray file is cleaned up
    EXPECT_TRUE(settings.setValue("deviceId", "new"));
    // Read by a second store while the first is still open: the value is on disk once setValue
    // returns.
    EXPECT_EQ(JsonFileSettings(paths()).value("deviceId"), "new");
}

TEST_F(JsonFileSettingsTest, ADamagedFileIsKeptAsideAndTheStoreStartsEmpty) {
    // An object cut short, valid JSON that is not an object, and bytes that are not UTF-8.
    for (const std::string damaged : {"{\"deviceId\": \"abc\"", "[1, 2]", "\xff\xfe"}) {
        fs::remove_all(paths().directory);
        writeText(settingsFile(), damaged);
        console.clear();

        JsonFileSettings settings(paths());
        EXPECT_FALSE(settings.value("deviceId"));
        const auto names = directoryNames();
        ASSERT_EQ(names.size(), 1u);
        EXPECT_TRUE(names[0].starts_with("settings.json.corrupt-")) << names[0];
        EXPECT_EQ(readText(paths().directory / names[0]), damaged);
        ASSERT_EQ(console.lines().size(), 1u);
        EXPECT_NE(console.lines()[0].find("could not be read"), std::string::npos);

        EXPECT_TRUE(settings.setValue("deviceId", "fresh"));
        // Saving again creates a new settings file and must leave the copy set aside untouched.
        EXPECT_EQ(readText(paths().directory / names[0]), damaged);
    }
}

TEST_F(JsonFileSettingsTest, AFailedWriteKeepsTheOldValue) {
    JsonFileSettings settings(paths());
    ASSERT_TRUE(settings.setValue("deviceId", "kept"));
    // The byte 0xFF never occurs in UTF-8, so the write is refused and both memory and file keep
    // the old value.
    EXPECT_FALSE(settings.setValue("deviceId", std::string("bad\xff")));  // not representable in JSON
    EXPECT_EQ(settings.value("deviceId"), "kept");
    EXPECT_EQ(JsonFileSettings(paths()).value("deviceId"), "kept");
    // The settings folder replaced by a plain file: nothing can be written there.
    fs::remove_all(paths().directory);
    writeText(paths().directory, "not a folder");
    EXPECT_FALSE(settings.setValue("deviceId", "unwritable"));
    EXPECT_FALSE(settings.remove("deviceId"));
    // Neither the failed write nor the failed removal may change the value in memory.
    EXPECT_EQ(settings.value("deviceId"), "kept");
}

TEST_F(JsonFileSettingsTest, ManagedConfigurationIsReadAndNeverPrinted) {
    JsonFileSettings settings(paths());
    EXPECT_EQ(settings.managedConfiguration(), nlohmann::json::object());  // none installed

    writeText(paths().managedFile, R"({"activationKey": "SECRET-1", "runMode": "prod"})");
    // The same store returned an empty object before the file existed, so that answer must not be
    // cached.
    EXPECT_EQ(settings.managedConfiguration()["activationKey"], "SECRET-1");

    // The first text lacks its closing brace; the second is valid JSON but a string. Both give an
    // empty object, not the last good configuration.
    for (const std::string damaged : {R"({"activationKey": "SECRET-2")", R"("SECRET-3")"}) {
        writeText(paths().managedFile, damaged);
        EXPECT_EQ(settings.managedConfiguration(), nlohmann::json::object());
    }
    // A parser's error message can quote its input, so the report must not pass that text on.
    EXPECT_FALSE(console.contains("SECRET"));
    EXPECT_EQ(console.lines().size(), 1u);  // reported once
}

}  // namespace
}  // namespace tarvello
