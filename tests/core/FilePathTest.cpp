/*
 * Exercises path text handling, folder creation, directory listing and refused reads, partly on
 * strings alone and partly on the real file system. The string tests mostly run tables that pair
 * an input with its expected text and print the input when a row fails. The file system tests
 * build their entries below a temporary folder that is deleted when the test's scope ends. No test
 * relies on what another left behind, but one moves the process to another working directory and
 * has to move it back.
 */
#include "core/FilePath.h"

#include "core/DirectoryWalker.h"
#include "core/XmlDataObject.h"
#include "tests/core/SerializationTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace Tarsk::System;
using SerializationTest::TakeText;

namespace {

// Owns one fresh folder on disk for the length of a test and deletes it, with all its content, on
// destruction.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = ::testing::TempDir() + "filepath_XXXXXX";
        // mkdtemp overwrites the trailing XXXXXX in place, so it needs a writable buffer that ends
        // in a null character.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        m_path = mkdtemp(buffer.data());
    }
    // The single quotes keep a path with spaces together as one shell word.
    ~TempFolder() { std::system(("rm -rf '" + m_path + "'").c_str()); }
    // Only joins text and creates nothing, so tests can also use it to name entries that must be
    // missing.
    std::string Sub(const std::string& name) const { return m_path + "/" + name; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace

// In source text "\\\\" is two backslashes, so the first row checks both the change to "/" and the
// folding of a run into one. Leading and trailing separators survive as a single one: "//a///b//"
// becomes "/a/b/".
TEST(FilePath, Normalize) {
    struct Case {
        const char* path;
        const char* normalized;
    } cases[] = {
        {"skins\\\\default\\\\knob.png", "skins/default/knob.png"},
        {"plain.txt", "plain.txt"},
        {"//a///b//", "/a/b/"},
        {"", ""},
        {"\\", "/"},
    };
    for (const Case& c : cases) {
        CFilePath path(c.path);
        path.Normalize();
        EXPECT_STREQ(c.normalized, path.GetPath()) << c.path;
    }
    // The result counts the backslashes that were replaced: two here, because the separator before
    // d is already a slash.
    CFilePath mixed("a\\b\\c/d");
    EXPECT_EQ(2, mixed.ConvertSeparators());
    EXPECT_STREQ("a/b/c/d", mixed.GetPath());
}

// The folder part keeps its final slash. If the path ends in a slash, the whole path is the folder
// and its last component still serves as the name. The extension starts at the last dot of the
// name and includes it, so "name.tar.gz" splits into "name.tar" and ".gz", while ".hidden" is all
// extension and leaves an empty name.
TEST(FilePath, Parts) {
    struct Case {
        const char* path;
        const char* folder;
        const char* fileName;
        const char* extension;
        const char* withoutExtension;
    } cases[] = {
        {"/a/b/preset.xml", "/a/b/", "preset.xml", ".xml", "preset"},
        {"/a/folder/", "/a/folder/", "folder", "", "folder"},
        {"name.tar.gz", "", "name.tar.gz", ".gz", "name.tar"},
        {"/a.d/file", "/a.d/", "file", "", "file"}, // a dot in a folder is no extension
        {"/x/.hidden", "/x/", ".hidden", ".hidden", ""},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        const CFilePath path(c.path);
        EXPECT_EQ(c.folder, TakeText(path.CreateFolderPath())) << c.path;
        EXPECT_EQ(c.fileName, TakeText(path.CreateFileName())) << c.path;
        EXPECT_EQ(c.extension, TakeText(path.CreateExtension())) << c.path;
        EXPECT_EQ(c.withoutExtension, TakeText(path.CreateFileNameWithoutExtension())) << c.path;
    }
    EXPECT_TRUE(CFilePath("/x").IsAbsolute());
    EXPECT_FALSE(CFilePath("x/y").IsAbsolute());
    EXPECT_FALSE(CFilePath("").IsAbsolute());

    // The dot in "p.d" belongs to the folder and must not attract the suffix. A name without a dot
    // has no place to insert, so the path stays as it was.
    CFilePath insert("/p.d/preset.xml");
    insert.InsertBeforeExtension("_1");
    EXPECT_STREQ("/p.d/preset_1.xml", insert.GetPath());
    CFilePath noDot("/p.d/preset");
    noDot.InsertBeforeExtension("_1");
    EXPECT_STREQ("/p.d/preset", noDot.GetPath());
}

// The parent is worked out on the text alone. A component with a named folder before it is cut
// off, and a trailing slash is kept. Where cutting would leave nothing or just the root, or where
// the last component is already "..", another ".." is appended, so "/x" gives "/x/.." and the text
// grows. A final "." is replaced by "..", and backslashes come out as slashes.
TEST(FilePath, RemoveLastComponent) {
    struct Case {
        const char* path;
        const char* parent;
    } cases[] = {
        {"/a/b/", "/a/"}, {"/a/b", "/a"},   {"/x", "/x/.."},  {"a", "a/.."},     {"", ".."},
        {"..", "../.."},  {"a/..", "a/../.."}, {"a/b", "a"},  {"x/.", "x/.."},   {"a\\b\\c", "a/b"},
        {"/", "/.."},
    };
    for (const Case& c : cases) {
        CFilePath path(c.path);
        path.RemoveLastComponent();
        EXPECT_STREQ(c.parent, path.GetPath()) << c.path;
    }
}

TEST(FilePath, AppendAbsoluteAndRelative) {
    CFilePath path("/base");
    path.AppendComponent("file.xml");
    EXPECT_STREQ("/base/file.xml", path.GetPath());
    // An empty path gets no slash from either call, since a lone "/" in front would turn a
    // relative path into one that starts at the root.
    CFilePath empty;
    empty.AppendComponent("x");
    EXPECT_STREQ("x", empty.GetPath());
    empty.EnsureTrailingSlash();
    EXPECT_STREQ("x/", empty.GetPath());
    CFilePath none;
    none.EnsureTrailingSlash();
    EXPECT_STREQ("", none.GetPath());

    // The base is normalized and joined with a single slash. A path that is already absolute is
    // left alone, which the false result reports.
    CFilePath relative("skins\\a.xml");
    EXPECT_TRUE(relative.MakeAbsolute("/data//folder"));
    EXPECT_STREQ("/data/folder/skins\\a.xml", relative.GetPath()); // the path itself is not normalized
    CFilePath absolute("/already");
    EXPECT_FALSE(absolute.MakeAbsolute("/data"));
    EXPECT_STREQ("/already", absolute.GetPath());

    // The base has to end at a component boundary: "/data" is a prefix of the text "/database/x"
    // but not one of its folders. Doubled or trailing slashes do not prevent a match, an empty
    // base does not match, and after a false result the path still holds its old text.
    struct Case {
        const char* path;
        const char* base;
        bool result;
        const char* after;
    } cases[] = {
        {"/data/Skins/My.xml", "/data", true, "Skins/My.xml"},
        {"/data//Skins/My.xml", "/data/", true, "Skins/My.xml"},
        {"/database/x", "/data", false, "/database/x"},
        {"/other/x", "/data", false, "/other/x"},
        {"/data/x", "", false, "/data/x"},
        // The file system is case-sensitive: a base spelled otherwise is
        // another folder.
        {"/Data/x", "/data", false, "/Data/x"},
    };
    for (const Case& c : cases) {
        CFilePath p(c.path);
        EXPECT_EQ(c.result, p.MakeRelativeTo(c.base)) << c.path;
        EXPECT_STREQ(c.after, p.GetPath()) << c.path;
    }
}

TEST(FilePath, Folders) {
    TempFolder temp;
    EXPECT_TRUE(PathExists(temp.Path().c_str()));
    EXPECT_TRUE(IsDirectory(temp.Path().c_str()));
    EXPECT_FALSE(PathExists(temp.Sub("missing").c_str()));
    EXPECT_FALSE(IsDirectory(nullptr));

    // Devices and sockets share a mode bit with folders; they are no folders.
    EXPECT_FALSE(IsDirectory("/dev/null"));
    // bind creates the socket's entry on disk, and closing the descriptor does not remove it; that
    // is left to the temporary folder.
    const std::string socketPath = temp.Sub("s");
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zeroed address and the size less one keep the path terminated even if it has to be cut.
    strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    EXPECT_TRUE(PathExists(socketPath.c_str()));
    EXPECT_FALSE(IsDirectory(socketPath.c_str()));
    close(fd);

    const std::string deep = temp.Sub("one/two/three");
    EXPECT_TRUE(CreateFolderRecursive(deep.c_str()));
    EXPECT_TRUE(IsDirectory(deep.c_str()));
    // "one" is only an intermediate folder on the way to "three", so this checks the mode of
    // parents too: access for the owner alone. The mask removes the file type bits before the
    // comparison.
    struct stat info;
    ASSERT_EQ(0, stat(temp.Sub("one").c_str(), &info));
    EXPECT_EQ(0700u, info.st_mode & 0777);
    EXPECT_TRUE(CreateFolderRecursive(deep.c_str())); // existing
    EXPECT_TRUE(CreateFolder(deep.c_str()));
    EXPECT_TRUE(CreateFolder(temp.Sub("single").c_str()));
    // Doubled and trailing slashes enclose empty components, which must not stop the creation.
    EXPECT_TRUE(CreateFolderRecursive((temp.Sub("trailing//slash") + "/").c_str()));

    // A file in the way is no folder.
    std::ofstream(temp.Sub("file")) << "x";
    EXPECT_FALSE(CreateFolder(temp.Sub("file").c_str()));
    EXPECT_FALSE(CreateFolderRecursive(temp.Sub("file").c_str()));
    EXPECT_FALSE(CreateFolderRecursive(temp.Sub("file/below").c_str()));

    EXPECT_FALSE(CreateFolderRecursive(""));
    EXPECT_FALSE(CreateFolderRecursive(nullptr));
}

// Parents derived by appending "/.." grow instead of shrinking; the creation
// must still come to an end.
TEST(FilePath, CreateFolderRecursiveTerminates) {
    TempFolder temp;
    // These inputs have "." or ".." behind folders that may not exist yet, where deriving a parent
    // can lengthen the text, as RemoveLastComponent does from "a/.." to "a/../..".
    const std::string inputs[] = {temp.Sub("missing/../x"), temp.Sub("m1/m2/../../y"), "no_such_folder_q/../..",
                                  temp.Sub("a/./b")};
    for (const std::string& input : inputs)
        CreateFolderRecursive(input.c_str()); // the result may differ; it must return

    // The working directory belongs to the whole process. The open descriptor remembers the old
    // one, so fchdir can return to it before the temporary folder is deleted and later tests run.
    const int saved = open(".", O_RDONLY);
    ASSERT_EQ(0, chdir(temp.Path().c_str()));
    EXPECT_TRUE(CreateFolderRecursive("rel/sub"));
    EXPECT_TRUE(CreateFolderRecursive("./dot"));
    EXPECT_TRUE(CreateFolderRecursive("./"));
    ASSERT_EQ(0, fchdir(saved));
    close(saved);
    // The absolute names prove that the relative folders were created below the temporary folder.
    EXPECT_TRUE(IsDirectory(temp.Sub("rel/sub").c_str()));
    EXPECT_TRUE(IsDirectory(temp.Sub("dot").c_str()));
}

TEST(DirectoryWalker, ListsEntriesAndFolders) {
    TempFolder temp;
    mkdir(temp.Sub("sub").c_str(), 0700);
    std::ofstream(temp.Sub("file.xml")) << "x";
    ASSERT_EQ(0, symlink(temp.Sub("sub").c_str(), temp.Sub("link").c_str()));

    CDirectoryWalker walker(temp.Path().c_str());
    EXPECT_TRUE(walker.IsDone()); // nothing opened yet
    // A directory yields its entries in no fixed order, so the map sorts them for the comparison.
    // The expected set includes "." and "..", which a recursive caller has to skip, and reports
    // the link to a folder as no folder.
    std::map<std::string, bool> entries;
    for (walker.First(); !walker.IsDone(); walker.Next())
        entries[walker.GetName()] = walker.IsDirectory();
    EXPECT_EQ((std::map<std::string, bool>{
                  {".", true}, {"..", true}, {"sub", true}, {"file.xml", false}, {"link", false}}),
              entries);
    EXPECT_EQ(nullptr, walker.GetCurrent());
    EXPECT_FALSE(walker.Next());

    // Walking again, stopping early.
    ASSERT_TRUE(walker.First());
    EXPECT_NE(nullptr, walker.GetCurrent());
    walker.Close();
    EXPECT_TRUE(walker.IsDone());
    EXPECT_FALSE(walker.IsDirectory());

    // When First fails the walker is done at once, so the loop form used above runs zero times for
    // a missing path or a plain file.
    CDirectoryWalker missing(temp.Sub("missing").c_str());
    EXPECT_FALSE(missing.First());
    EXPECT_TRUE(missing.IsDone());

    CDirectoryWalker notAFolder(temp.Sub("file.xml").c_str());
    EXPECT_FALSE(notAFolder.First());
    EXPECT_TRUE(notAFolder.IsDone());

    // Left open on purpose: the tear-down closes it.
    CDirectoryWalker leftOpen(temp.Path().c_str());
    EXPECT_TRUE(leftOpen.First());
}

// A folder or file that the user may not read: the walk is done at once and
// the load fails. Root reads everything, so the check then runs in a child
// process under an unprivileged user.
TEST(DirectoryWalker, UnreadableFolderAndFile) {
    TempFolder temp;
    const std::string locked = temp.Sub("locked");
    ASSERT_EQ(0, mkdir(locked.c_str(), 0700));
    std::ofstream(locked + "/inside.xml") << "<a/>";
    const std::string file = temp.Sub("private.xml");
    std::ofstream(file) << "<a/>";
    ASSERT_EQ(0, chmod(file.c_str(), 0));
    ASSERT_EQ(0, chmod(locked.c_str(), 0));
    // mkdtemp creates the folder with mode 0700. The added execute bits let another user reach
    // both entries by name, so that their own modes are what refuses the reads.
    ASSERT_EQ(0, chmod(temp.Path().c_str(), 0711));

    // True when both the walk and the load were refused. After the failed load the object must
    // also reject writes and reads, so a caller who ignores the result gets no values.
    auto check = [&]() {
        CDirectoryWalker walker(locked.c_str());
        const bool walked = walker.First() || !walker.IsDone();
        Tarsk::Serialization::CXmlDataObject xml("Root");
        const bool loaded = xml.LoadFile(file.c_str());
        int32_t value = 0;
        return !walked && !loaded && !xml.WriteInt("v", 1) && !xml.ReadInt("v", value);
    };
    if (geteuid() != 0) {
        EXPECT_TRUE(check());
    } else {
        // A process that has given up root cannot take it back, and the parent still needs its
        // rights to clean up, so only a child gives them up.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The group is changed first, because after setuid the process may no longer do so. _exit
        // skips destructors and buffered output, so the child does not delete the folder the
        // parent still uses. Its code carries the outcome: 0 for passed, 1 for a failed check, 2
        // if the rights could not be dropped.
        if (child == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(2);
            _exit(check() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        // The exit code has a meaning only after a normal exit, not when a signal ended the child.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(0, WEXITSTATUS(status));
    }
    // Without rights on the locked folder an ordinary user could not delete the file inside, and
    // the tear-down would leave it behind.
    chmod(locked.c_str(), 0700);
}
