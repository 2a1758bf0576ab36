#pragma once
// Runs a program of the build as a host or a user would start it: an argument vector, no shell.
#include <string>
#include <vector>

namespace TarskTest
{

// Runs arguments[0] with the arguments and the test's environment and waits for it. Its standard output (and,
// with bWithErrors, its standard error) goes to outputPath and comes back in output. Answers the exit status,
// or -1 when it could not start or did not exit (a signal ended it).
int RunProgram(const std::vector<std::string>& arguments, const std::string& outputPath, std::string& output,
               bool bWithErrors = false);

}  // namespace TarskTest
