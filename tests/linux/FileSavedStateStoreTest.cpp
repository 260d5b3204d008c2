/*
 * Checks the saved state store against a real folder below a temporary root. Each test reads the
 * outcome both through the store and straight from the disk, so contents, permissions and leftover
 * files are covered as well as return values.
 */
#include "linux/FileSavedStateStore.h"

#include <gtest/gtest.h>

#include "FileTestSupport.h"
#include "sim/TempFiles.h"

namespace tarvello {
namespace {

namespace fs = std::filesystem;
using testing::fileMode;
using testing::readText;

// The store's folder lies two levels below the temporary root and is not created here, so the
// store has to make it.
class FileSavedStateStoreTest : public ::testing::Test {
  protected:
    fs::path directory() const { return temp.root() / "config" / "tarvello-screen"; }
    fs::path file() const { return directory() / "data.json"; }
    std::vector<std::string> directoryNames() const { return testing::directoryNames(directory()); }

    TempFiles temp;
};

TEST_F(FileSavedStateStoreTest, KeepsTheDocumentItselfInAPrivateFile) {
    FileSavedStateStore store(directory());
    // Nothing saved yet is a successful load without a document, unlike the failed load of an
    // unreadable file.
    EXPECT_EQ(store.load().value(), std::nullopt);
    const std::string document = R"({"screen":{"name":"Lobby \"A\""},"events":[]})";
    ASSERT_TRUE(store.save("{}"));
    ASSERT_TRUE(store.save(document));
    EXPECT_EQ(readText(file()), document);  // not escaped into a string
    // A second store on the same folder shows that the document comes from the disk, not from the
    // first one's memory.
    EXPECT_EQ(FileSavedStateStore(directory()).load().value(), document);
    EXPECT_EQ(fileMode(file()), 0600u);
    EXPECT_EQ(fileMode(directory()), 0700u);
    EXPECT_EQ(directoryNames(), std::vector<std::string>{"data.json"});
}

TEST_F(FileSavedStateStoreTest, AnInterruptedSaveLeavesTheOldDocumentAndIsCleanedUp) {
    ASSERT_TRUE(FileSavedStateStore(directory()).save("{\"old\":1}"));
    // A crash between writing the temporary file and renaming it over the saved state.
    testing::writeText(directory() / "data.json.tmp-Xy12Zq", "{\"new\":");

    FileSavedStateStore store(directory());
    EXPECT_EQ(store.load().value(), "{\"old\":1}");
    EXPECT_EQ(directoryNames(), std::vector<std::string>{"data.json"});
}

TEST_F(FileSavedStateStoreTest, SomethingElseInTheFilesPlaceIsUnreadableAndNeverReplaced) {
    // A folder named data.json can neither be read as a document nor be replaced by a file.
    fs::create_directories(file());
    FileSavedStateStore store(directory());
    EXPECT_FALSE(store.load().ok());
    EXPECT_FALSE(store.save("{}"));
    EXPECT_TRUE(fs::is_directory(file()));
    EXPECT_EQ(directoryNames(), std::vector<std::string>{"data.json"});  // no temporary file left
}

}  // namespace
}  // namespace tarvello
