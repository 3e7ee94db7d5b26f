#include "image/image.h"

#include <set>

namespace plinkfold::image {

std::optional<uint8_t> Image::byteAt(uint32_t address) const {
    for (const Segment& s : segments_) {
        if (address >= s.origin && address - s.origin < s.bytes.size())
            return s.bytes[address - s.origin];
    }
    return std::nullopt;
}

std::optional<uint16_t> Image::wordAt(uint32_t address) const {
    auto lo = byteAt(address);
    auto hi = byteAt(address + 1);
    if (!lo || !hi) return std::nullopt;
    return static_cast<uint16_t>(*lo | (*hi << 8));
}

const Symbol* Image::find(std::string_view name) const {
    auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : &symbols_[it->second];
}

namespace {

std::string where(const std::string& file, long line) {
    return file + ":" + std::to_string(line);
}

} // namespace

class Linker {
  public:
    Image run(std::vector<PlacedFile> files, const InitFile* init) {
        for (PlacedFile& pf : files) {
            for (Problem& p : pf.file.problems)
                img_.problems_.push_back(std::move(p));
            pf.file.problems.clear();
        }
        if (init != nullptr) {
            for (const Problem& p : init->problems)
                img_.problems_.push_back(p);
            for (const InitLabel& l : init->labels) {
                Symbol s{l.name, l.origin, l.bank, true, init->path, l.line, l.origin};
                define(std::move(s));
            }
        }
        for (const PlacedFile& pf : files)
            defineLabels(pf);
        for (const PlacedFile& pf : files)
            defineEquates(pf);
        for (const PlacedFile& pf : files)
            sizeChecks(pf);
        resolveEquates();
        for (const PlacedFile& pf : files)
            placeData(pf);
        if (init != nullptr) initReferences(*init);
        return std::move(img_);
    }

  private:
    void problem(ProblemKind kind, const std::string& file, long line, std::string message) {
        img_.problems_.push_back({kind, file, line, std::move(message)});
    }

    void define(Symbol s) {
        auto it = img_.byName_.find(s.name);
        if (it != img_.byName_.end()) {
            const Symbol& first = img_.symbols_[it->second];
            problem(ProblemKind::Duplicate, s.file, s.line,
                    "\"" + s.name + "\" is defined again (first at " +
                        where(first.file, first.line) + ")");
            return;
        }
        img_.byName_.emplace(s.name, img_.symbols_.size());
        img_.symbols_.push_back(std::move(s));
    }

    void defineLabels(const PlacedFile& pf) {
        for (const LabelDef& l : pf.file.labels)
            define({l.name, static_cast<int64_t>(pf.origin) + l.offset, pf.bank, true, pf.file.path,
                    l.line, static_cast<int64_t>(pf.origin) + l.offset});
    }

    void defineEquates(const PlacedFile& pf) {
        for (const EquateDef& e : pf.file.equates) {
            size_t before = img_.symbols_.size();
            define({e.name, 0, std::nullopt, false, pf.file.path, e.line,
                    static_cast<int64_t>(pf.origin) + e.offset});
            if (img_.symbols_.size() > before) pending_.push_back({before, &e.value});
        }
    }

    void sizeChecks(const PlacedFile& pf) {
        const AsmFile& f = pf.file;
        if (f.size > format::kPageSize)
            problem(ProblemKind::Size, f.path, 0,
                    "assembles to " + std::to_string(f.size) + " bytes, more than its " +
                        std::to_string(format::kPageSize) + "-byte page");
    }

    // Equates that name another symbol take its value (and bank), following chains.
    void resolveEquates() {
        for (const Pending& p : pending_)
            equateIndex_[p.symbol] = p.value;
        for (const Pending& p : pending_)
            resolve(p.symbol);
    }

    void resolve(size_t index) {
        auto it = equateIndex_.find(index);
        if (it == equateIndex_.end() || done_.count(index) != 0) return;
        Symbol& s = img_.symbols_[index];
        const Value* v = it->second;
        if (v->isNumber()) {
            s.value = *v->number;
            done_.insert(index);
            return;
        }
        if (visiting_.count(index) != 0) {
            problem(ProblemKind::Cycle, s.file, s.line,
                    "equate \"" + s.name + "\" refers back to itself");
            done_.insert(index);
            return;
        }
        auto target = img_.byName_.find(v->symbol);
        if (target == img_.byName_.end()) {
            problem(ProblemKind::Undefined, s.file, s.line,
                    "equate \"" + s.name + "\" names \"" + v->symbol + "\", which is not defined");
            done_.insert(index);
            return;
        }
        visiting_.insert(index);
        resolve(target->second);
        visiting_.erase(index);
        const Symbol& t = img_.symbols_[target->second];
        img_.symbols_[index].value = t.value;
        img_.symbols_[index].bank = t.bank;
        done_.insert(index);
    }

    std::optional<int64_t> valueOf(const Value& v, const std::string& file, long line,
                                   const char* form) {
        if (v.isNumber()) return *v.number;
        const Symbol* s = img_.find(v.symbol);
        if (s == nullptr) {
            problem(ProblemKind::Undefined, file, line,
                    std::string(form) + " names \"" + v.symbol + "\", which is not defined");
            return std::nullopt;
        }
        return s->value;
    }

    void placeData(const PlacedFile& pf) {
        Segment seg;
        seg.path = pf.file.path;
        seg.bank = pf.bank;
        seg.origin = pf.origin;
        seg.dataLines = pf.file.countedLines;
        seg.bytes.reserve(pf.file.size);
        for (const DataItem& item : pf.file.items) {
            int64_t v = 0;
            switch (item.kind) {
            case ItemKind::Byte:
                v = item.value.number.value_or(0);
                break;
            case ItemKind::Low:
                v = valueOf(item.value, pf.file.path, item.line, "LOW()").value_or(0) & 0xFF;
                break;
            case ItemKind::High:
                v = (valueOf(item.value, pf.file.path, item.line, "HIGH()").value_or(0) >> 8) &
                    0xFF;
                break;
            case ItemKind::Word:
                v = valueOf(item.value, pf.file.path, item.line, ".dw").value_or(0);
                break;
            }
            seg.bytes.push_back(static_cast<uint8_t>(v & 0xFF));
            if (item.kind == ItemKind::Word)
                seg.bytes.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        }
        img_.segments_.push_back(std::move(seg));
    }

    void initReferences(const InitFile& init) {
        for (const InitReference& r : init.references) {
            const char* form = r.kind == RefKind::Low    ? "LOW()"
                               : r.kind == RefKind::High ? "HIGH()"
                                                         : "BANK()";
            const Symbol* s = img_.find(r.symbol);
            if (s == nullptr) {
                problem(ProblemKind::Undefined, init.path, r.line,
                        std::string(form) + " names \"" + r.symbol + "\", which is not defined");
            } else if (r.kind == RefKind::Bank && !s->bank) {
                problem(ProblemKind::Undefined, init.path, r.line,
                        "BANK() names \"" + r.symbol + "\", which has no bank");
            }
        }
    }

    struct Pending {
        size_t symbol;
        const Value* value;
    };

    Image img_;
    std::vector<Pending> pending_;
    std::unordered_map<size_t, const Value*> equateIndex_;
    std::set<size_t> done_;
    std::set<size_t> visiting_;
};

Image linkSong(std::vector<PlacedFile> files, const InitFile* init) {
    return Linker().run(std::move(files), init);
}

Image loadSongImage(const std::string& first, const std::optional<std::string>& second,
                    int32_t bank) {
    std::vector<PlacedFile> files;
    files.push_back({readAsmFile(first), bank, format::kFirstOrigin});
    if (second) files.push_back({readAsmFile(*second), bank + 1, format::kSecondOrigin});
    return linkSong(std::move(files));
}

Image loadSongImageFromInit(const std::string& initPath) {
    InitFile init = readInitFile(initPath);
    size_t slash = initPath.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : initPath.substr(0, slash + 1);
    std::vector<PlacedFile> files;
    std::set<std::string> seen;
    for (const InitInclude& inc : init.includes) {
        if (!seen.insert(inc.file).second) {
            init.problems.push_back({ProblemKind::Duplicate, init.path, inc.line,
                                     "\"" + inc.file + "\" is included again"});
            continue;
        }
        std::string path = !inc.file.empty() && inc.file[0] == '/' ? inc.file : folder + inc.file;
        AsmFile f = readAsmFile(path);
        if (!f.problems.empty() && f.problems.front().kind == ProblemKind::File) {
            init.problems.push_back(
                {ProblemKind::File, init.path, inc.line,
                 "the include line names \"" + inc.file + "\", which cannot be read"});
            continue;
        }
        files.push_back({std::move(f), inc.bank, inc.origin});
    }
    if (init.includes.empty() && init.problems.empty())
        init.problems.push_back({ProblemKind::File, init.path, 0, "includes no song file"});
    return linkSong(std::move(files), &init);
}

} // namespace plinkfold::image
