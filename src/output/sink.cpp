#include "output/sink.h"

#include <algorithm>
#include <cerrno>

namespace plinkfold {

void FileOutputSink::protect(const std::string& path) {
    if (auto id = fileId(path)) inputs_.push_back(*id);
}

OpenResult FileOutputSink::open(const std::string& name) {
    closeFile(file_);
    reason_.clear();
    if (auto id = fileId(name);
        id && std::find(inputs_.begin(), inputs_.end(), *id) != inputs_.end())
        return OpenResult::WouldOverwriteInput;
    file_.reset(std::fopen(name.c_str(), "w"));
    if (!file_) {
        reason_ = reasonText(errno);
        return OpenResult::Failed;
    }
    return OpenResult::Opened;
}

bool FileOutputSink::write(std::string_view text) {
    if (!file_) return false;
    if (int err = writeAll(file_.get(), text, true); err != 0) {
        reason_ = reasonText(err);
        file_.reset();
        return false;
    }
    return true;
}

bool FileOutputSink::close() {
    if (int err = closeFile(file_); err != 0) {
        reason_ = reasonText(err);
        return false;
    }
    return true;
}

OpenResult MemoryOutputSink::open(const std::string& name) {
    current_ = &files_[name];
    current_->clear();
    return OpenResult::Opened;
}

bool MemoryOutputSink::write(std::string_view text) {
    if (current_ == nullptr) return false;
    current_->append(text);
    return true;
}

const std::string* MemoryOutputSink::file(const std::string& name) const {
    auto it = files_.find(name);
    return it == files_.end() ? nullptr : &it->second;
}

} // namespace plinkfold
