#include "win32.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
const char* const kName = "Global\\STANDIN-TEST-MUTEX";

int runProbe (const char* verb, const char* name)
{
    const std::string command = std::string (STANDIN_PROBE_PATH) + " " + verb + " '" + name + "'";
    const int status = std::system (command.c_str());
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

// A second process that holds the mutex until the pipe to it is closed.
class HoldingProcess
{
public:
    explicit HoldingProcess (const char* name)
    {
        const std::string command = std::string (STANDIN_PROBE_PATH) + " hold '" + name + "'";
        pipe = ::popen (command.c_str(), "w");
    }
    ~HoldingProcess() { release(); }

    void release()
    {
        if (pipe != nullptr)
            ::pclose (pipe);
        pipe = nullptr;
    }

    FILE* pipe = nullptr;
};

// A second process that, on each request, looks for the mutex until it
// appears: its failed looks fall around the moment this process creates it.
class LookingProcess
{
public:
    explicit LookingProcess (const char* name)
    {
        int requests[2] = { -1, -1 };
        int answers[2] = { -1, -1 };
        if (::pipe (requests) != 0 || ::pipe (answers) != 0)
            return;
        child = ::fork();
        if (child == 0)
        {
            ::dup2 (requests[0], 0);
            ::dup2 (answers[1], 1);
            for (int fd : { requests[0], requests[1], answers[0], answers[1] })
                ::close (fd);
            ::execl (STANDIN_PROBE_PATH, STANDIN_PROBE_PATH, "look", name, static_cast<char*> (nullptr));
            ::_exit (127);
        }
        ::close (requests[0]);
        ::close (answers[1]);
        toChild = requests[1];
        fromChild = answers[0];
    }
    ~LookingProcess()
    {
        ::close (toChild);
        ::close (fromChild);
        if (child > 0)
            ::waitpid (child, nullptr, 0);
    }

    bool started() const { return child > 0; }
    // True once the other process has made its first look.
    bool startLooking() { return ::write (toChild, "g", 1) == 1 && answer() == 'l'; }
    // 'o' when the looks found the mutex owned, 't' when they could take it.
    char answer()
    {
        char got = 0;
        return ::read (fromChild, &got, 1) == 1 ? got : 0;
    }

private:
    pid_t child = -1;
    int toChild = -1;
    int fromChild = -1;
};

bool waitUntilProbe (const char* verb, const char* name, int wanted)
{
    for (int i = 0; i < 500; ++i)
    {
        if (runProbe (verb, name) == wanted)
            return true;
        Sleep (10);
    }
    return false;
}
} // namespace

TEST (StandinNamedMutex, OpenFailsUntilCreatedAndAgainAfterLastClose)
{
    EXPECT_EQ (OpenMutexA (MUTEX_ALL_ACCESS, FALSE, kName), nullptr);
    EXPECT_EQ (GetLastError(), static_cast<DWORD> (ERROR_FILE_NOT_FOUND));

    HANDLE created = CreateMutexA (nullptr, TRUE, kName);
    ASSERT_NE (created, nullptr);
    EXPECT_EQ (GetLastError(), static_cast<DWORD> (ERROR_SUCCESS));
    HANDLE opened = OpenMutexA (MUTEX_ALL_ACCESS, FALSE, kName);
    EXPECT_NE (opened, nullptr);

    HANDLE again = CreateMutexA (nullptr, TRUE, kName);
    EXPECT_EQ (GetLastError(), static_cast<DWORD> (ERROR_ALREADY_EXISTS));

    for (HANDLE h : { created, opened, again })
        CloseHandle (h);
    EXPECT_EQ (OpenMutexA (MUTEX_ALL_ACCESS, FALSE, kName), nullptr);
}

TEST (StandinNamedMutex, OwnerThreadReacquiresRecursivelyOthersCannot)
{
    HANDLE mutex = CreateMutexA (nullptr, TRUE, kName);
    ASSERT_NE (mutex, nullptr);
    EXPECT_EQ (WaitForSingleObject (mutex, 0), WAIT_OBJECT_0); // recursion, as Windows allows

    struct Attempt
    {
        static DWORD WINAPI run (LPVOID m) { return WaitForSingleObject (static_cast<HANDLE> (m), 0); }
    };
    HANDLE other = CreateThread (nullptr, 0, Attempt::run, mutex, 0, nullptr);
    ASSERT_EQ (WaitForSingleObject (other, 5000), WAIT_OBJECT_0);
    DWORD otherResult = 0;
    GetExitCodeThread (other, &otherResult);
    EXPECT_EQ (otherResult, WAIT_TIMEOUT);
    CloseHandle (other);

    EXPECT_TRUE (ReleaseMutex (mutex));
    EXPECT_TRUE (ReleaseMutex (mutex));
    EXPECT_FALSE (ReleaseMutex (mutex)); // no longer owned
    CloseHandle (mutex);
}

TEST (StandinNamedMutex, SeenAndOwnedAcrossProcesses)
{
    // Created here: another process sees it and cannot take it.
    HANDLE mine = CreateMutexA (nullptr, TRUE, kName);
    ASSERT_NE (mine, nullptr);
    EXPECT_EQ (runProbe ("exists", kName), 0);
    EXPECT_EQ (runProbe ("take", kName), 1);
    CloseHandle (mine);
    EXPECT_EQ (runProbe ("exists", kName), 1);

    // Created by another process: seen here, not ownable until that process lets go.
    HoldingProcess holder (kName);
    ASSERT_TRUE (waitUntilProbe ("exists", kName, 0));
    HANDLE seen = OpenMutexA (MUTEX_ALL_ACCESS, FALSE, kName);
    ASSERT_NE (seen, nullptr);
    EXPECT_EQ (WaitForSingleObject (seen, 0), WAIT_TIMEOUT);
    holder.release();
    // The holder ends without releasing it: the mutex comes here abandoned.
    EXPECT_EQ (WaitForSingleObject (seen, 5000), WAIT_ABANDONED);
    ReleaseMutex (seen);
    CloseHandle (seen);
}

TEST (StandinNamedMutex, ANewMutexIsNewAndOwnedBeforeAnotherProcessLookingForItSeesIt)
{
    // Each round the other process holds no handle before the creation (it
    // has answered the previous round), so the mutex is new every time: it
    // must not be reported as already there, and the other process, which
    // tries to take it as soon as it can open it, finds it owned.
    LookingProcess looker (kName);
    ASSERT_TRUE (looker.started());
    for (int round = 0; round < 300; ++round)
    {
        ASSERT_TRUE (looker.startLooking());
        HANDLE created = CreateMutexA (nullptr, TRUE, kName);
        ASSERT_NE (created, nullptr);
        const DWORD error = GetLastError();
        const char answer = looker.answer();
        EXPECT_EQ (error, static_cast<DWORD> (ERROR_SUCCESS)) << "round " << round;
        EXPECT_EQ (answer, 'o') << "round " << round;
        ReleaseMutex (created);
        CloseHandle (created);
        if (HasFailure())
            break;
    }
}
