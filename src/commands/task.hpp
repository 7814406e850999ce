// Task: a long piece of work (a backup, a CSV export or import) done a slice at a time.
// The backend answers one command at a time on the window's thread, so the page
// drives a task with repeated step_task calls and shows the progress each one answers.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace kestrova {

class Task {
public:
    virtual ~Task() = default;

    // Works for about `budget`; true once everything is done and result() is ready.
    // Throws AppError; a task that threw is dropped, having changed nothing.
    virtual bool step(std::chrono::milliseconds budget) = 0;
    // Progress in the task's own unit (pages, rows or bytes): done <= total.
    virtual std::int64_t done() const = 0;
    virtual std::int64_t total() const = 0;
    // What the task is doing now: "copying", "exporting", "reading" or "writing".
    virtual const char* stage() const = 0;
    // The result as JSON text, once step() returned true.
    virtual std::string result() const = 0;
};

}  // namespace kestrova
