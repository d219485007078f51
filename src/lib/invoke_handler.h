#pragma once

namespace kovane::shell {
struct Invocation;
}

namespace kovane {

// The single entry of every command the page invokes. Returns false for a name that is not a
// command (the shell then answers "Command {} not found"); otherwise starts the command as a task
// and returns at once.
bool invoke_handler(shell::Invocation&& invocation);

}  // namespace kovane
