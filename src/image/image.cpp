#include "image/image.h"

#include <set>

namespace plinkfold::image {

std::optional<uint8_t> Image::ByteAt(uint32_t address) const {
    for (const Segment& s : segments_) {
        if (address >= s.origin && address - s.origin < s.bytes.size())
            return s.bytes[address - s.origin];
    }
    return std::nullopt;
}

std::optional<uint16_t> Image::WordAt(uint32_t address) const {
    auto lo = ByteAt(address);
    auto hi = ByteAt(address + 1);
    if (!lo || !hi) return std::nullopt;
    return static_cast<uint16_t>(*lo | (*hi << 8));
}

const Symbol* Image::Find(std::string_view name) const {
    auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : &symbols_[it->second];
}

namespace {

std::string Where(const std::string& file, long line) {
    return file + ":" + std::to_string(line);
}

} // namespace

class Linker {
  public:
    Image Run(std::vector<PlacedFile> files, const InitFile* init) {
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
                Define(std::move(s));
            }
        }
        for (const PlacedFile& pf : files)
            DefineLabels(pf);
        for (const PlacedFile& pf : files)
            DefineEquates(pf);
        for (const PlacedFile& pf : files)
            SizeChecks(pf);
        ResolveEquates();
        for (const PlacedFile& pf : files)
            PlaceData(pf);
        if (init != nullptr) InitReferences(*init);
        return std::move(img_);
    }

  private:
    void AddProblem(ProblemKind kind, const std::string& file, long line, std::string message) {
        img_.problems_.push_back({kind, file, line, std::move(message)});
    }

    void Define(Symbol s) {
        auto it = img_.byName_.find(s.name);
        if (it != img_.byName_.end()) {
            const Symbol& first = img_.symbols_[it->second];
            AddProblem(ProblemKind::Duplicate, s.file, s.line,
                       "\"" + s.name + "\" is defined again (first at " +
                           Where(first.file, first.line) + ")");
            return;
        }
        img_.byName_.emplace(s.name, img_.symbols_.size());
        img_.symbols_.push_back(std::move(s));
    }

    void DefineLabels(const PlacedFile& pf) {
        for (const LabelDef& l : pf.file.labels)
            Define({l.name, static_cast<int64_t>(pf.origin) + l.offset, pf.bank, true, pf.file.path,
                    l.line, static_cast<int64_t>(pf.origin) + l.offset});
    }

    void DefineEquates(const PlacedFile& pf) {
        for (const EquateDef& e : pf.file.equates) {
            size_t before = img_.symbols_.size();
            Define({e.name, 0, std::nullopt, false, pf.file.path, e.line,
                    static_cast<int64_t>(pf.origin) + e.offset});
            if (img_.symbols_.size() > before) pending_.push_back({before, &e.value});
        }
    }

    void SizeChecks(const PlacedFile& pf) {
        const AsmFile& f = pf.file;
        if (f.size > format::kPageSize)
            AddProblem(ProblemKind::Size, f.path, 0,
                       "assembles to " + std::to_string(f.size) + " bytes, more than its " +
                           std::to_string(format::kPageSize) + "-byte page");
    }

    // Equates that name another symbol take its value (and bank), following chains.
    void ResolveEquates() {
        for (const Pending& p : pending_)
            equateIndex_[p.symbol] = p.value;
        for (const Pending& p : pending_)
            Resolve(p.symbol);
    }

    void Resolve(size_t index) {
        auto it = equateIndex_.find(index);
        if (it == equateIndex_.end() || done_.count(index) != 0) return;
        Symbol& s = img_.symbols_[index];
        const Value* v = it->second;
        if (v->IsNumber()) {
            s.value = *v->number;
            done_.insert(index);
            return;
        }
        if (visiting_.count(index) != 0) {
            AddProblem(ProblemKind::Cycle, s.file, s.line,
                       "equate \"" + s.name + "\" refers back to itself");
            done_.insert(index);
            return;
        }
        auto target = img_.byName_.find(v->symbol);
        if (target == img_.byName_.end()) {
            AddProblem(ProblemKind::Undefined, s.file, s.line,
                       "equate \"" + s.name + "\" names \"" + v->symbol +
                           "\", which is not defined");
            done_.insert(index);
            return;
        }
        visiting_.insert(index);
        Resolve(target->second);
        visiting_.erase(index);
        const Symbol& t = img_.symbols_[target->second];
        img_.symbols_[index].value = t.value;
        img_.symbols_[index].bank = t.bank;
        done_.insert(index);
    }

    std::optional<int64_t> ValueOf(const Value& v, const std::string& file, long line,
                                   const char* form) {
        if (v.IsNumber()) return *v.number;
        const Symbol* s = img_.Find(v.symbol);
        if (s == nullptr) {
            AddProblem(ProblemKind::Undefined, file, line,
                       std::string(form) + " names \"" + v.symbol + "\", which is not defined");
            return std::nullopt;
        }
        return s->value;
    }

    void PlaceData(const PlacedFile& pf) {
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
                v = ValueOf(item.value, pf.file.path, item.line, "LOW()").value_or(0) & 0xFF;
                break;
            case ItemKind::High:
                v = (ValueOf(item.value, pf.file.path, item.line, "HIGH()").value_or(0) >> 8) &
                    0xFF;
                break;
            case ItemKind::Word:
                v = ValueOf(item.value, pf.file.path, item.line, ".dw").value_or(0);
                break;
            }
            seg.bytes.push_back(static_cast<uint8_t>(v & 0xFF));
            if (item.kind == ItemKind::Word)
                seg.bytes.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        }
        img_.segments_.push_back(std::move(seg));
    }

    void InitReferences(const InitFile& init) {
        for (const InitReference& r : init.references) {
            const char* form = r.kind == RefKind::Low    ? "LOW()"
                               : r.kind == RefKind::High ? "HIGH()"
                                                         : "BANK()";
            const Symbol* s = img_.Find(r.symbol);
            if (s == nullptr) {
                AddProblem(ProblemKind::Undefined, init.path, r.line,
                           std::string(form) + " names \"" + r.symbol + "\", which is not defined");
            } else if (r.kind == RefKind::Bank && !s->bank) {
                AddProblem(ProblemKind::Undefined, init.path, r.line,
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

Image LinkSong(std::vector<PlacedFile> files, const InitFile* init) {
    return Linker().Run(std::move(files), init);
}

} // namespace plinkfold::image
