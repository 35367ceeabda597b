// --watch: inotify on the folder of the model file, so that a change to the
// file is seen however it is made: written in place, or written as a new
// file and renamed over the name, as many editors save.
#pragma once
#include <string>

// Starts watching the file of that name (relative or full). On failure,
// false with the reason in *error.
bool watch_start(const std::string& file, std::string* error);

// The descriptor that becomes readable when something happens in the
// file's folder; -1 when not watching.
int watch_fd();

// Reads what has happened (never blocks while nothing has). True when the
// file was written and closed, or another file was renamed to its name;
// then it waits until the folder has been quiet for a moment, so that a
// save in several steps is seen once, whole.
bool watch_file_changed();

// Stops watching.
void watch_stop();
