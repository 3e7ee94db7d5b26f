/*
 * Links parsed assembler files into one memory image: names become symbols with addresses or
 * values, and each reference in the data is overwritten with bytes of its symbol's value.
 * Linker::Run fixes the order. DefineAll builds the symbol table and its name index, Resolve then
 * gives the equates their values through that index, and PlaceData reads the finished values to
 * fill in and hand over each file's bytes. Problems do not stop a link; they gather in the image,
 * and an unresolved reference leaves zero bytes.
 */
#include "image/image.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace plinkfold::image {

// Each byte is looked up on its own, so a word may straddle two segments that meet. Bytes $34 then
// $12 give $1234.
std::optional<uint16_t> Image::WordAt(uint32_t address) const {
    auto lo = ByteAt(address);
    auto hi = ByteAt(address + 1);
    if (!lo || !hi) return std::nullopt;
    return static_cast<uint16_t>(*lo | (*hi << 8));
}

// Binary search through byName_, which holds indices into symbols_ sorted by name, so symbols_
// itself can stay in definition order. lower_bound stops at the first name not less than the one
// asked for, hence the equality test after it.
const Symbol* Image::Find(std::string_view name) const {
    auto it =
        std::lower_bound(byName_.begin(), byName_.end(), name,
                         [this](uint32_t i, std::string_view n) { return symbols_[i].name < n; });
    return it == byName_.end() || symbols_[*it].name != name ? nullptr : &symbols_[*it];
}

class Linker {
  public:
    Image Run(std::vector<PlacedFile> files, const InitFile* init) {
        // Parse problems go in first, so under the cap they take list places ahead of anything the
        // link finds. They are moved out of the files, and each file's own overflow count is added
        // so that ProblemCount still covers it.
        for (PlacedFile& pf : files) {
            for (Problem& p : pf.file.problems)
                AddProblem(std::move(p));
            img_.problemsDropped_ += pf.file.problemsDropped;
            pf.file.problems.clear();
        }
        if (init != nullptr)
            for (const Problem& p : init->problems)
                AddProblem(p);
        DefineAll(files, init);
        for (const PlacedFile& pf : files)
            SizeChecks(pf);
        // Needs the whole table: an equate may name a symbol defined later or in another file.
        // PlaceData must wait for this loop, since it copies values into bytes without checking
        // whether they are resolved.
        for (uint32_t i = 0; i < img_.symbols_.size(); ++i)
            if (equateOf_[i] != kNone) Resolve(i);
        for (PlacedFile& pf : files)
            PlaceData(pf);
        if (init != nullptr) InitReferences(*init);
        return std::move(img_);
    }

  private:
    static constexpr uint32_t kNone = UINT32_MAX;

    // The first problems are kept in full, the rest counted.
    void AddProblem(Problem p) {
        if (img_.problems_.size() < kKeptProblems) {
            img_.problems_.push_back(std::move(p));
        } else {
            ++img_.problemsDropped_;
        }
    }
    void AddProblem(ProblemKind kind, const std::string& file, long line, std::string message) {
        AddProblem(Problem{kind, file, line, std::move(message)});
    }
    const std::string& FileOf(const Symbol& s) const { return img_.files_[s.file]; }

    // A definition: a label of the init file, or a label or equate of a file.
    struct Def {
        uint32_t file;  // in `files`; kNone for the init file
        uint32_t index; // in its list
        bool equate;
    };

    // Every definition in order (the init file's labels, the files' labels, their equates);
    // a name defined again is a problem at each later definition, which is dropped.
    void DefineAll(const std::vector<PlacedFile>& files, const InitFile* init) {
        std::vector<Def> defs;
        size_t count = init != nullptr ? init->labels.size() : 0;
        for (const PlacedFile& pf : files)
            count += pf.file.labels.size() + pf.file.equates.size();
        defs.reserve(count);
        if (init != nullptr)
            for (uint32_t i = 0; i < init->labels.size(); ++i)
                defs.push_back({kNone, i, false});
        // Labels of all files come before equates of any file, so where a label and an equate
        // share a name the label is kept, even if the equate stands in an earlier file.
        for (uint32_t f = 0; f < files.size(); ++f)
            for (uint32_t i = 0; i < files[f].file.labels.size(); ++i)
                defs.push_back({f, i, false});
        for (uint32_t f = 0; f < files.size(); ++f)
            for (uint32_t i = 0; i < files[f].file.equates.size(); ++i)
                defs.push_back({f, i, true});
        auto name = [&](const Def& d) -> std::string_view {
            if (d.file == kNone) return init->labels[d.index].name;
            const AsmFile& f = files[d.file].file;
            return f.Name(d.equate ? f.equates[d.index].name : f.labels[d.index].name);
        };
        auto line = [&](const Def& d) -> uint32_t {
            if (d.file == kNone) return static_cast<uint32_t>(init->labels[d.index].line);
            const AsmFile& f = files[d.file].file;
            return d.equate ? f.equates[d.index].line : f.labels[d.index].line;
        };
        // The files by index: the init file first.
        const uint32_t firstFile = init != nullptr ? 1 : 0;
        if (init != nullptr) img_.files_.push_back(init->path);
        for (const PlacedFile& pf : files)
            img_.files_.push_back(pf.file.path);
        auto fileOf = [&](const Def& d) { return d.file == kNone ? 0 : firstFile + d.file; };

        // The definitions by name, the first of each name first; a later one of a name is
        // marked with the first (`first`).
        std::vector<uint32_t> order(defs.size());
        for (uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // Sorting must be stable: equal names then stay in definition order, so the head of each
        // run of equal names is the definition to keep.
        std::stable_sort(order.begin(), order.end(),
                         [&](uint32_t a, uint32_t b) { return name(defs[a]) < name(defs[b]); });
        std::vector<uint32_t> first(defs.size(), kNone);
        // For definitions A, B, A the sorted order is 0, 2, 1. Position 1 matches the run head 0,
        // so first[2] becomes 0; position 2 starts a new run, and B stays kNone, meaning kept.
        for (size_t k = 1, run = 0; k < order.size(); ++k) {
            if (name(defs[order[k]]) == name(defs[order[run]])) {
                first[order[k]] = order[run];
            } else {
                run = k;
            }
        }
        std::vector<Symbol>& symbols = img_.symbols_;
        size_t kept = 0;
        for (uint32_t i = 0; i < defs.size(); ++i)
            kept += first[i] == kNone ? 1 : 0;
        symbols.reserve(kept);
        equateOf_.reserve(kept);
        for (uint32_t i = 0; i < defs.size(); ++i) {
            const Def& d = defs[i];
            if (first[i] != kNone) {
                const Def& f = defs[first[i]];
                AddProblem(ProblemKind::Duplicate, img_.files_[fileOf(d)], line(d),
                           "\"" + std::string(name(d)) + "\" is defined again (first at " +
                               img_.files_[fileOf(f)] + ":" + std::to_string(line(f)) + ")");
                continue;
            }
            Symbol s;
            s.name = name(d);
            s.line = line(d);
            s.file = fileOf(d);
            if (d.file == kNone) {
                const InitLabel& l = init->labels[d.index];
                s.value = s.place = l.origin;
                s.bank = l.bank;
                s.isLabel = true;
                equateOf_.push_back(kNone);
            } else if (!d.equate) {
                const PlacedFile& pf = files[d.file];
                s.value = s.place =
                    static_cast<int64_t>(pf.origin) + pf.file.labels[d.index].offset;
                s.bank = pf.bank;
                s.isLabel = true;
                equateOf_.push_back(kNone);
            } else {
                const PlacedFile& pf = files[d.file];
                const EquateDef& e = pf.file.equates[d.index];
                s.place = static_cast<int64_t>(pf.origin) + e.offset;
                // The index is taken before the push, so it is the slot the next line fills. The
                // entry holds pointers into files, which therefore must not be resized while
                // equates are being resolved.
                equateOf_.push_back(static_cast<uint32_t>(pending_.size()));
                pending_.push_back({&e, &pf.file});
            }
            symbols.push_back(std::move(s));
        }
        state_.assign(symbols.size(), State::New);
        target_.assign(pending_.size(), kNone);
        // The index by name: the kept definitions in `order`, by their place among the kept.
        std::vector<uint32_t>& byName = img_.byName_;
        byName.reserve(symbols.size());
        uint32_t at = 0;
        // Turns first inside out: a kept definition now holds its index in symbols, a dropped one
        // holds kNone. In the A, B, A case it becomes 0, 1, kNone, and walking order 0, 2, 1 gives
        // byName 0, 1.
        for (uint32_t i = 0; i < defs.size(); ++i)
            first[i] = first[i] == kNone ? at++ : kNone;
        for (uint32_t i : order)
            if (first[i] != kNone) byName.push_back(first[i]);
    }

    void SizeChecks(const PlacedFile& pf) {
        const AsmFile& f = pf.file;
        if (f.Size() > format::kPageSize)
            AddProblem(ProblemKind::Size, f.path, 0,
                       "assembles to " + std::to_string(f.Size()) + " bytes, more than its " +
                           std::to_string(format::kPageSize) + "-byte page");
    }

    // An equate that names another symbol takes its value (and bank), following the chain
    // (however long: a stack of its own, not the program's).
    void Resolve(uint32_t start) {
        // For A = B, B = C, C = 5 the stack grows to A, B, C. C takes 5 and is popped, then B and
        // A, each seen a second time as Visiting, copy the value of their target. A symbol is
        // settled once, so later calls that reach it stop at Done.
        std::vector<uint32_t> stack{start};
        std::vector<Symbol>& symbols = img_.symbols_;
        while (!stack.empty()) {
            const uint32_t i = stack.back();
            const uint32_t e = equateOf_[i];
            if (e == kNone || state_[i] == State::Done) {
                stack.pop_back();
                continue;
            }
            if (state_[i] == State::Visiting) { // its target has its value now
                stack.pop_back();
                const Symbol& t = symbols[target_[e]];
                symbols[i].value = t.value;
                symbols[i].bank = t.bank;
                state_[i] = State::Done;
                continue;
            }
            const EquateDef& def = *pending_[e].def;
            if (def.IsNumber()) {
                symbols[i].value = def.number;
                state_[i] = State::Done;
                stack.pop_back();
                continue;
            }
            const std::string_view name = pending_[e].file->Name(def.symbol);
            const Symbol* t = img_.Find(name);
            if (t == nullptr) {
                AddProblem(ProblemKind::Undefined, FileOf(symbols[i]), symbols[i].line,
                           "equate \"" + symbols[i].name + "\" names \"" + std::string(name) +
                               "\", which is not defined");
                // Value stays 0 and bank stays empty. Marking it Done lets equates that name this
                // one copy that quietly, so only the equate with the missing name is reported.
                state_[i] = State::Done;
                stack.pop_back();
                continue;
            }
            const auto ti = static_cast<uint32_t>(t - symbols.data());
            target_[e] = ti;
            // Set before the test below so that A = A finds itself Visiting and counts as a cycle.
            state_[i] = State::Visiting;
            // The target is still waiting on the stack, so following it would never end. For A =
            // B, B = A the problem names A; nothing is pushed, and on the next pass B copies A's
            // 0, then A copies B's, which leaves both Done and the cycle reported once.
            if (state_[ti] == State::Visiting) {
                AddProblem(ProblemKind::Cycle, FileOf(symbols[ti]), symbols[ti].line,
                           "equate \"" + symbols[ti].name + "\" refers back to itself");
            } else {
                stack.push_back(ti);
            }
        }
    }

    // The value of the symbol a reference names; a problem at its line when none is defined.
    std::optional<int64_t> ValueOf(const AsmFile& f, const Reference& r, const char* form) {
        const std::string_view symbol = f.Name(r.name);
        const Symbol* s = img_.Find(symbol);
        if (s == nullptr) {
            AddProblem(ProblemKind::Undefined, f.path, f.LineOf(r.offset),
                       std::string(form) + " names \"" + std::string(symbol) +
                           "\", which is not defined");
            return std::nullopt;
        }
        return s->value;
    }

    // The file's bytes, with each reference filled in.
    void PlaceData(PlacedFile& pf) {
        AsmFile& f = pf.file;
        Segment seg;
        seg.path = f.path;
        seg.bank = pf.bank;
        seg.origin = pf.origin;
        seg.dataLines = f.countedLines;
        // A table names one symbol in a LOW and HIGH pair, kept once in the names: the
        // pair's second is filled in from the value its first found.
        const Reference* last = nullptr;
        std::optional<int64_t> lastValue;
        for (const Reference& r : f.references) {
            std::optional<int64_t> value;
            // Comparing NameRef compares positions in names, not text, so the same symbol kept at
            // another place is simply looked up again. An undefined symbol leaves lastValue empty,
            // so both halves of its pair get a problem.
            if (last != nullptr && last->name == r.name && lastValue) {
                value = lastValue;
            } else {
                value = ValueOf(f, r,
                                r.kind == ItemKind::Low    ? "LOW()"
                                : r.kind == ItemKind::High ? "HIGH()"
                                                           : ".dw");
            }
            last = &r;
            lastValue = value;
            // A symbol at $8123 gives LOW $23 and HIGH $81, and a word stores $23 then $81. Higher
            // bits are cut off, and an undefined symbol counts as 0.
            int64_t v = 0;
            switch (r.kind) {
            case ItemKind::Low:
                v = value.value_or(0) & 0xFF;
                break;
            case ItemKind::High:
                v = (value.value_or(0) >> 8) & 0xFF;
                break;
            case ItemKind::Word:
            case ItemKind::Byte:
                v = value.value_or(0);
                break;
            }
            f.data[r.offset] = static_cast<uint8_t>(v & 0xFF);
            if (r.kind == ItemKind::Word)
                f.data[r.offset + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
        }
        seg.bytes = std::move(f.data); // last: the lines of the references need its size
        img_.segments_.push_back(std::move(seg));
    }

    // Only checks: the init file contributes no bytes here, so nothing is filled in. BANK() also
    // needs a bank, which a label has and an equate has only when its chain ends at a label.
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
        const EquateDef* def;
        const AsmFile* file; // where its names are
    };
    enum class State : uint8_t { New, Visiting, Done };

    Image img_;
    std::vector<Pending> pending_;   // the equates kept
    std::vector<uint32_t> equateOf_; // by symbol: its equate in pending_, or kNone
    std::vector<uint32_t> target_;   // by equate: the symbol it names, once looked up
    std::vector<State> state_;       // by symbol
};

// Takes the files by value because the link moves their problems and data out; pass them with
// std::move to spare a copy. init is only read.
Image LinkSong(std::vector<PlacedFile> files, const InitFile* init) {
    return Linker().Run(std::move(files), init);
}

} // namespace plinkfold::image
