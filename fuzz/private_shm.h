#pragma once

#include <string>

// Gives the process a /dev/shm of its own: a new mount namespace (inside a new user namespace
// when the process may not make one by itself) with a fresh tmpfs there. libFuzzer's jobs and
// workers are processes of their own, and each one calls this, so none of them reads back the
// block another one wrote. Answers an empty text, or why it could not be done.
std::string enterPrivateShm();
