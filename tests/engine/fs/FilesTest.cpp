/*
 * Checks file reading, writing and atomic replacement, above all where the system cuts calls short
 * or refuses them. Timer signals interrupt transfers through a pipe and a FIFO, and a full device,
 * a size limit and a read-only folder bring on errors. Signal masks, handlers and limits belong to
 * the thread or the process, so the tests that change them must mind the order and put limits and
 * handlers back.
 */
#include "engine/fs/Files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "support/TempDir.h"

namespace fs = std::filesystem;
using Engine::Files::FileError;
using Engine::Files::FileWriter;

namespace {

// The term i / 4096 shifts each 4096-byte page by one, so a lost or swapped page shows: byte 0 is
// 0 and byte 4096 is 1. The pattern repeats after 1 MiB.
std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 4096) & 0xff);
    return bytes;
}

// Counts the alarms that were handled. It is atomic because the handler can interrupt the code
// that reads it.
std::atomic<int> g_alarms{0};
extern "C" void CountAlarm(int) {
    g_alarms.fetch_add(1, std::memory_order_relaxed);
}

// A timer that keeps interrupting the calling thread's system calls (no automatic restart), so
// writes into a full pipe come back short or with EINTR.
class Interrupter {
public:
    Interrupter() {
        struct sigaction action {};
        action.sa_handler = CountAlarm;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        // The handler goes in before the timer starts, since an unhandled SIGALRM ends the
        // process.
        sigaction(SIGALRM, &action, &m_old);
        // The first alarm comes after 50 microseconds, and then one every 50.
        const itimerval every{{0, 50}, {0, 50}};
        setitimer(ITIMER_REAL, &every, nullptr);
    }
    // Undoes the constructor in reverse: the timer stops first, so that no new alarm is raised for
    // the old handler, which may be the default one.
    ~Interrupter() {
        const itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &m_old, nullptr);
    }

private:
    struct sigaction m_old {};
};

TEST(Files, WritesIntoAnInterruptedPipeArriveWholeAndInOrder) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    std::string received;
    // Only the writing thread takes the alarms.
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    // A new thread inherits the signal mask of its creator, so the alarm is blocked before the
    // reader starts and unblocked for this thread afterwards.
    pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
    std::thread reader([&] {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
            // Read answers 0 once the write end is closed, which is how the reader ends.
            if (n <= 0) break;
            received.append(buffer, static_cast<std::size_t>(n));
        }
    });
    pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr);

    const std::string chunk = Pattern(1 << 20);
    std::size_t chunks = 0;
    {
        g_alarms = 0;
        // Declared before the writer and so destroyed after it: the alarms cover the writer's
        // whole life.
        Interrupter interrupter;
        FileWriter writer = FileWriter::OnDescriptor(pipeFds[1], "the pipe");
        // Writes at least 8 MiB and goes on until 20 alarms were handled, so a fast machine cannot
        // finish without being interrupted.
        while (chunks < 8 || g_alarms.load() < 20) {
            writer.Write(chunk);
            ++chunks;
        }
        EXPECT_EQ(writer.written(), chunks * chunk.size());
    }
    ::close(pipeFds[1]);
    // The write end has to be closed by now, or the reader would never see the end and the join
    // would hang. Only after the join may this thread look at the received bytes, which have no
    // lock.
    reader.join();
    ::close(pipeFds[0]);
    ASSERT_EQ(received.size(), chunks * chunk.size());
    for (std::size_t i = 0; i < chunks; ++i)
        ASSERT_EQ(received.compare(i * chunk.size(), chunk.size(), chunk), 0) << "chunk " << i;
}

TEST(Files, ReadsFromAnInterruptedFifoArriveWholeAndInOrder) {
    Testing::TempDir dir;
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string content = Pattern(8 << 20);
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
    // Opening a FIFO waits for the other side, so the writer needs its own thread. Its end closes
    // when the lambda returns, which lets ReadFile finish. This time the reading side takes the
    // alarms.
    std::thread writer([&] {
        FileWriter out(fifo);
        for (std::size_t at = 0; at < content.size(); at += 4096)
            out.Write(content.data() + at, 4096);
    });
    pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr);
    std::string received;
    {
        g_alarms = 0;
        Interrupter interrupter;
        received = Engine::Files::ReadFile(fifo);
    }
    writer.join();
    EXPECT_GT(g_alarms.load(), 0);
    ASSERT_EQ(received.size(), content.size());
    // Compared inside EXPECT_TRUE so that a failure does not print 8 MiB twice.
    EXPECT_TRUE(received == content);
}

TEST(Files, ErrorsNameTheOperationThePathAndTheReason) {
    Testing::TempDir dir;
    const std::string missing = (dir / "no/such/folder/x.txt").string();
    struct Case {
        const char* label;
        std::function<void()> run;
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {"create in a missing folder", [&] { FileWriter w(missing); }, missing,
         "cannot create " + missing + ": " + std::strerror(ENOENT)},
        {"read a missing file", [&] { Engine::Files::ReadFile(missing); }, missing,
         "cannot open " + missing + ": " + std::strerror(ENOENT)},
        {"write to a full disk",
         [] {
             // /dev/full opens normally and refuses each write with ENOSPC, so this error comes
             // from Write and not from opening.
             FileWriter w("/dev/full", FileWriter::Mode::Append);
             w.Write("x");
         },
         "/dev/full", std::string("cannot write /dev/full: ") + std::strerror(ENOSPC)},
        {"replace in a missing folder", [&] { Engine::Files::WriteFileAtomic(missing, "x"); },
         missing + ".tmp", "cannot create " + missing + ".tmp: " + std::strerror(ENOENT)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            c.run();
            ADD_FAILURE() << "no error";
        } catch (const FileError& e) {
            EXPECT_EQ(e.what(), c.message);
            EXPECT_EQ(e.path(), c.path);
            // The system's error number is kept beside the text, for callers that branch on it.
            EXPECT_NE(e.error(), 0);
        }
    }
}

TEST(Files, ReadFileStopsAtTheLimit) {
    Testing::TempDir dir;
    const std::string file = (dir / "f").string();
    const std::string content = Pattern(200 * 1024);
    Engine::Files::WriteDurable(file, content);
    EXPECT_EQ(Engine::Files::ReadFile(file), content);
    // The limit falls inside a page (17 * 4096 = 69632), so the result must be cut to the exact
    // byte.
    EXPECT_EQ(Engine::Files::ReadFile(file, 70000), content.substr(0, 70000));
    EXPECT_EQ(Engine::Files::ReadFile(file, 0), "");
}

TEST(Files, AppendWritesAtTheEnd) {
    Testing::TempDir dir;
    const std::string file = (dir / "part").string();
    dir.Write("part", "head-");
    {
        FileWriter writer(file, FileWriter::Mode::Append);
        writer.Write("tail");
        // A default string_view has a null data pointer and no length; writing it must change
        // nothing.
        writer.Write(std::string_view());
        writer.Close();
        // Counts what this writer wrote, without the 5 bytes already in the file.
        EXPECT_EQ(writer.written(), 4u);
    }
    EXPECT_EQ(Engine::Files::ReadFile(file), "head-tail");
    FileWriter(file).Close();  // Truncate starts over
    EXPECT_EQ(Engine::Files::ReadFile(file), "");
}

TEST(Files, AtomicReplaceLeavesNothingOfALongerOldContent) {
    Testing::TempDir dir;
    const std::string file = (dir / "version.txt").string();
    Engine::Files::WriteFileAtomic(file, "1.0.0.10");
    Engine::Files::WriteFileAtomic(file, "1.0.0.9");
    EXPECT_EQ(Engine::Files::ReadFile(file), "1.0.0.9");
    EXPECT_FALSE(fs::exists(file + ".tmp"));
}

// The size limit makes the system accept part of a write and refuse the rest, so the failure comes
// after bytes already reached the temporary file.
TEST(Files, FailedAtomicReplaceKeepsTheOldFile) {
    Testing::TempDir dir;
    const std::string file = (dir / "list.json").string();
    Engine::Files::WriteFileAtomic(file, "old");

    // The temporary name is taken by a folder: nothing can be written.
    fs::create_directories(file + ".tmp/inside");
    EXPECT_THROW(Engine::Files::WriteFileAtomic(file, "new"), FileError);
    EXPECT_EQ(Engine::Files::ReadFile(file), "old");
    fs::remove_all(file + ".tmp");

    // The file outgrows what the process may write: a short write, then an error.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process; when it is ignored, the write fails with EFBIG instead.
    auto* oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, because a process without privileges could not raise the
    // hard one again.
    small.rlim_cur = 10000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    try {
        // Of the 25000 bytes, the first 10000 fit under the limit and the rest are refused.
        Engine::Files::WriteFileAtomic(file, Pattern(25000));
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.error(), EFBIG);
        EXPECT_EQ(e.path(), file + ".tmp");
    }
    // The limit holds for the whole process, so it is lifted before anything else is written, and
    // before the signal gets its old handler back.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(Engine::Files::ReadFile(file), "old");
    EXPECT_FALSE(fs::exists(file + ".tmp"));
}

TEST(Files, AtomicReplaceInAReadOnlyFolderKeepsTheOldFile) {
    Testing::TempDir dir;
    const fs::path folder = dir / "ro";
    fs::create_directories(folder);
    const std::string file = (folder / "v").string();
    Engine::Files::WriteFileAtomic(file, "old");
    // Without write permission on the folder no temporary file can be created in it, though the
    // old file stays readable.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    // Root passes this check despite the permissions, and then the refusal cannot be tested.
    const bool bites = ::access(folder.c_str(), W_OK) != 0;
    if (bites) {
        EXPECT_THROW(Engine::Files::WriteFileAtomic(file, "new"), FileError);
        EXPECT_EQ(Engine::Files::ReadFile(file), "old");
    }
    // Write permission returns before the skip, which leaves the test, so that the temporary
    // folder can be deleted. The checks above are EXPECTs and therefore cannot return before this
    // line.
    fs::permissions(folder, fs::perms::owner_all);
    if (!bites) GTEST_SKIP() << "folder permissions do not bind this user (root)";
}

}  // namespace
