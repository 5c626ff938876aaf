#pragma once

// How ctest runs a suite, written beside the suite's tests. tests/CMakeLists.txt reads these
// lines from the test sources (one a line, at the start of the line, as below) to build the
// filters the tests are registered with; the compiler sees nothing of them.
//
// A suite whose point is threads (the audio thread, the client's workers, shutdown, sign-in
// polling, calls cancelled from the message thread, instances sharing one sign-in): its tests
// carry the label "threaded", which the ThreadSanitizer run selects.
#define TARN_THREADED_SUITE(suite) static_assert (true, #suite " is a threaded suite")

// A suite that moves the keyboard focus between windows on the shared display: another test's
// window appearing meanwhile would take the focus, so its tests run alone.
#define TARN_SERIAL_SUITE(suite) static_assert (true, #suite " runs alone")
