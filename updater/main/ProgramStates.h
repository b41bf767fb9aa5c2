#pragma once

// The program's states: values of MainComponent's screenState (shown) and
// updateState (requested, kNoStateRequest when none).
enum ProgramState : int
{
    StateSelectLanguage = 0,
    StateNotRecognized = 1,
    StateReady = 2,
    StateUpdating = 3,
    StateFinished = 4,
    StateFailed = 5
};

constexpr int kNoStateRequest = -1;
