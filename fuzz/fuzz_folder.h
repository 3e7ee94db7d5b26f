// The private temporary folder a harness works in: made once, made the working folder (the
// compiler writes its output and sngInit.c there), and emptied between inputs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plinkfold::fuzz {

// Makes the folder and changes into it; removed when the process ends. Given the fuzzer's
// command line, first makes its relative paths (corpus folders, inputs to run, and the
// -artifact_prefix, -exact_artifact_path and -dict values) absolute, so that they still name
// the same files from the private folder.
const std::string& EnterPrivateFolder(int* argc = nullptr, char*** argv = nullptr);

// Writes a file of the working folder with exactly these bytes; aborts when it cannot.
void WriteFile(const std::string& name, std::string_view bytes);

// Removes everything in the working folder except the names kept.
void EmptyFolder(const std::vector<std::string>& keep = {});

} // namespace plinkfold::fuzz
