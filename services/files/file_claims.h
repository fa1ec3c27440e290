// Inside the files' unit, for each system's safe_file: the files claimed
// by the run's outputs and its script, by device (or volume) and inode (or
// file index), each with the words a refusal names it by. One list for the
// run, kept the same way on every system.
#pragma once

#include <cstdint>
#include <string>

namespace svc::file_claims {

// Claims the file `device`/`inode` as `what` (the trace "t.txt").
void add(std::uint64_t device, std::uint64_t inode, std::string what);
// Whose the file is, or empty when it is free.
std::string owner(std::uint64_t device, std::uint64_t inode);
// Lets the file go again.
void drop(std::uint64_t device, std::uint64_t inode);

}  // namespace svc::file_claims
