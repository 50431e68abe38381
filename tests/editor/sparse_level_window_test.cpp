// The real editor given a sparse level file first: a header that claims a
// huge level over a hole costs no memory, the file is passed over untouched,
// and the next argument is the level edited and saved.
#include "tests/support/large_files.h"
#include "tests/support/window_harness.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int START_MS = 10000;
constexpr int EXIT_MS = 10000;
constexpr long long PEAK_LIMIT_KIB = 64 << 10;

} // namespace

TEST(SparseLevelWindow, AHugeHeaderOverAHoleIsPassedOverAndTheNextLevelEdited) {
    SKIP_WITHOUT_DISPLAY();
    struct Case {
        const char* name;
        std::string head;
        long long size;
    };
    const Case cases[] = {
        {"100000 x 100000 in a 100 GiB hole", "VORNA 0 0 0 100000 100000 ", 100LL << 30},
        {"20000 x 20000 in a 1.6 GB hole", "VORNA 0 0 0 20000 20000 ", 1600000100LL},
    };
    std::string tables;
    for (int i = 0; i < 600; i++)
        tables += "0\n";
    // Written untidily, so that the save's canonical form shows it was saved.
    const std::string next = "VORNA\n1 2 3\n2 1\n+5\t06\n7 8\n" + tables;
    std::string saved = "VORNA 1 2 3 2 1 5 6 7 8 ";
    for (int i = 0; i < 600; i++)
        saved += "0 ";

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        ASSERT_TRUE(copyTilesInto(dir.path));
        const std::string sparse = dir.file("sparse.txt");
        if (!makeSparseFile(sparse, c.head, c.size))
            GTEST_SKIP() << "the file system under " << dir.path << " keeps no sparse files";
        ASSERT_TRUE(writeFile(dir.file("next.txt"), next));

        EditorProcess editor;
        ASSERT_TRUE(startEditor(&editor, editorLaunch(dir.path, {"sparse.txt", "next.txt"})));
        ASSERT_NE(waitForEditorWindow(&editor, START_MS), 0u) << describe(editor);
        // The levels are loaded before the window opens.
        const long long peak = statusKib(editor.pid, "VmHWM");
        EXPECT_GT(peak, 0);
        EXPECT_LT(peak, PEAK_LIMIT_KIB);
        ASSERT_TRUE(holdKeyUntilExit(&editor, "Escape", EXIT_MS)) << describe(editor);

        EXPECT_EQ(editor.exitStatus, 0) << describe(editor);
        EXPECT_EQ(editor.out, "") << "a level loaded, so nothing was asked";
        EXPECT_EQ(readFile(dir.file("next.txt")), saved);
        EXPECT_FALSE(fileExists(dir.file("noname.txt")));
        struct stat st;
        ASSERT_EQ(stat(sparse.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, c.size) << "the sparse file is left as it was";
        EXPECT_EQ(headOf(sparse, c.head.size()), c.head);
    }
}
