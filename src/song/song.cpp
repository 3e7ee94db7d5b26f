#include "song/song.h"

#include "input/header.h"
#include "mml/bytecode.h"
#include "mml/mml.h"

namespace plinkfold {

namespace bc = bytecode;

int Song::AddTrack(const std::optional<std::string>& name, int32_t number) {
    return addTrackRecord(name, number, false);
}

int Song::AddSubTrack(const std::optional<std::string>& name, int32_t number) {
    return addTrackRecord(name, number, true);
}

int Song::addTrackRecord(const std::optional<std::string>& name, int32_t number, bool sub) {
    KindCounter& counter = sub ? ctx_.counters.subTrack : ctx_.counters.track;
    Track t;
    t.name = name ? *name : strprintf(sub ? "SubTr%.3d" : "Track%.3d", counter.nextName++);
    t.number = number < 0 ? counter.nextNumber++ : number;
    t.isSubTrack = sub;
    ctx_.tracef(sub ? "Adding SubTrack %d [%s]\n" : "Adding Track %d [%s]\n", t.number,
                t.name.c_str());
    bool first = MMLTracks.empty();
    MMLTracks.push_back(std::move(t));
    AddChannel(std::nullopt, 0);
    if (!first) ctx_.progress("Added Default Channel 0! (2)");
    return 1;
}

Channel* Song::currentChannel() {
    Track* t = CurrentTrack();
    if (t == nullptr || t->currentChannel < 0) return nullptr;
    auto& slot = t->channels[static_cast<size_t>(t->currentChannel)];
    return slot ? &*slot : nullptr;
}

int Song::CurrentChannelNo() {
    Track* t = CurrentTrack();
    return t == nullptr ? -1 : t->currentChannel;
}

std::string Song::CurrentChannelName() {
    Track* t = CurrentTrack();
    if (t == nullptr) return "!Unknown!";
    if (t->currentChannel == -1) return "Unselected";
    Channel* c = currentChannel();
    if (c == nullptr || c->name.empty()) return "UnSet";
    return c->name;
}

std::string Song::CurrentTrackName() {
    Track* t = CurrentTrack();
    if (t == nullptr) return "!Unknown!";
    return t->name.empty() ? "Not Set" : t->name;
}

int Song::AddChannel(const std::optional<std::string>& name, int32_t number) {
    Track* t = CurrentTrack();
    if (t == nullptr) {
        ctx_.lineError("Error: No Tracks Ready");
        return 0;
    }
    if (number < 0 || number > 6) {
        ctx_.lineError("Error: Bad Channel Number");
        return 0;
    }
    if (number > 0 && !t->channel0Written) {
        PrintChannel0();
        t->channel0Written = true;
    }
    auto& slot = t->channels[static_cast<size_t>(number)];
    if (slot) {
        if (number == 0) {
            // Channel 0's code may be given once, before any sound channel of the track.
            if (!t->channel0Written) return 1;
            ctx_.lineError("Error: Channel 0 Must Come First");
            return 0;
        }
        ctx_.lineErrorf("Error: Channel Already Exists. (%d)\n", number);
        return 0;
    }
    Channel c;
    c.name = name ? *name : strprintf("Channel%.3d", ctx_.counters.nextGeneratedChannel++);
    if (number > 0 && t->channels[0]) {
        std::string own = std::move(c.name);
        c = *t->channels[0];
        c.name = std::move(own);
    }
    slot = std::move(c);
    t->currentChannel = number;
    return 1;
}

int Song::PrintChannel0() {
    Track* t = CurrentTrack();
    if (t == nullptr) {
        ctx_.lineError("Error: No Track Selected");
        return 0;
    }
    if (!t->channels[0]) {
        ctx_.lineError("Error: No Channel 0");
        return 0;
    }
    const Channel& c0 = *t->channels[0];
    ctx_.out.OutputLabelCR(c0.name);
    mml_->SetOctave(c0.octave);
    mml_->SetPanning(c0.panLeft, c0.panRight);
    if (c0.tempo > 0) {
        if (!t->isSubTrack) {
            ctx_.out.OutputByteCode(bc::kTempo);
            ctx_.out.OutputByteCode(c0.tempo);
        }
    } else {
        ctx_.out.OutputByteCode(bc::kTimeBase);
        ctx_.out.OutputByteCode(c0.timeBase);
    }
    ctx_.out.OutputByteCode(bc::kVolume);
    ctx_.out.OutputByteCode(c0.volume);
    ctx_.out.OutputByteCode(bc::kReturn);
    return 1;
}

int Song::ProcessTrack() {
    return processTrackSection(false);
}

int Song::ProcessSubTrack() {
    return processTrackSection(true);
}

int Song::processTrackSection(bool sub) {
    if (!ctx_.silent()) {
        ctx_.console.line(MsgKind::Progress, sub ? "Processing Sub Track: " : "Processing Track: ");
        ctx_.in.dumpLine(MsgKind::Progress);
    }
    auto h = parseHeader(ctx_.in.lineText(), sub ? Keyword::SubTrack : Keyword::Track);
    if (!h) {
        ctx_.lineError(sub ? "Error Parsing SubTrack Line" : "Error Parsing Track Line");
        return 0;
    }
    if (sub) {
        AddSubTrack(h->name, h->number);
    } else {
        AddTrack(h->name, h->number);
    }
    ctx_.in.ReadNextLine();
    while (classifyLine(ctx_.in.AtEOF(), ctx_.in.lineText()) == kChannelLine) {
        if (ProcessChannels() == 0) {
            ctx_.lineError("Error Processing Channel Data");
            return 0;
        }
    }
    return 1;
}

int Song::ProcessChannels() {
    if (!ctx_.silent()) {
        ctx_.console.line(MsgKind::Progress, "Processing Channel Section: ");
        ctx_.in.dumpLine(MsgKind::Progress);
    }
    auto h = parseHeader(ctx_.in.lineText(), Keyword::Channel);
    bool ok = false;
    if (!h) {
        ctx_.lineErrorf("Token Mismatch! (expecting %s, got %s)\n", ".CHANNEL",
                        ctx_.in.lineText().data());
    } else if (h->number < 0 || h->number > 6) {
        ctx_.lineError("Error: Channel Number Out Of Range");
    } else {
        ctx_.tracef("Adding Channel [%s] %d\n", h->name ? h->name->c_str() : "(null)", h->number);
        ok = AddChannel(h->name, h->number) != 0;
    }
    if (!ok) {
        ctx_.lineError("Error Parsing Channel Line");
        return 0;
    }
    Track* t = CurrentTrack();
    if (!ctx_.silent())
        ctx_.tracef("Channel Section: Name [%s] No (%d)\n", CurrentChannelName().c_str(),
                    CurrentChannelNo());
    ctx_.in.ReadNextLine();
    ctx_.out.OutputLabelCR(currentChannel()->name);
    if (t->currentChannel != 0) {
        ctx_.out.OutputByteCode(bc::kCall);
        ctx_.out.OutputReference(t->channels[0]->name);
    }
    t->channel0Written = true;
    if (ctx_.verbose()) ctx_.in.dumpLine();
    if (!ctx_.in.AtEOF()) {
        ProcessDataLines();
    } else {
        endChannel();
    }
    return 1;
}

int Song::ProcessDataLines() {
    auto isData = [this] { return classifyLine(ctx_.in.AtEOF(), ctx_.in.lineText()) == kDataLine; };
    if (!isData()) {
        endChannel();
        return 1;
    }
    do {
        if (mml_->isLabelLine()) {
            mml_->outputLabelLine();
        } else if (mml_->isMacroLine()) {
            if (CurrentChannelNo() == 0) {
                ctx_.tracef("Adding Channel 0 Return (%s}\n", CurrentTrackName().c_str());
                ctx_.out.OutputByteCode(bc::kReturn);
                ctx_.tracef("Macro: Ending Channel Data (%s)\n", CurrentTrackName().c_str());
                ctx_.out.OutputByteCode(bc::kEnd);
            }
            mml_->processMacroLine();
        } else {
            mml_->ProcessMMLLine();
        }
        ctx_.in.ReadNextLine();
    } while (isData());
    endChannel();
    return 1;
}

void Song::endChannel() {
    if (CurrentChannelNo() == 0) {
        ctx_.tracef("Adding Channel 0 Return (%s}\n", CurrentTrackName().c_str());
        ctx_.out.OutputByteCode(bc::kReturn);
    }
    ctx_.tracef("Adding Channel %d End (%s}\n", CurrentChannelNo(), CurrentTrackName().c_str());
    ctx_.out.OutputByteCode(bc::kEnd);
}

void Song::DumpChannelEntries(const Track& t) {
    OutputWriter& out = ctx_.out;
    out.write(strprintf("\n;--------Begin %s--------\n", t.name.c_str()));
    out.OutputLabelCR(t.name);
    int mask = t.isSubTrack ? 0x80 : 0;
    for (size_t n = 1; n <= 6; ++n)
        if (t.channels[n]) mask |= ChanMasks[n];
    out.OutputByteCode(mask);
    for (size_t n = 1; n <= 6; ++n)
        if (t.channels[n]) out.OutputReference(t.channels[n]->name);
    out.write(strprintf(";--------End %s--------\n", t.name.c_str()));
}

void Song::DumpTables() {
    for (const Track& t : MMLTracks)
        DumpChannelEntries(t);
    ctx_.out.write("\n;-----------Track Index Table------------\n");
    ctx_.out.OutputIndexLabel("TRACK");
    for (const Track& t : MMLTracks)
        ctx_.out.OutputReference(t.name);
    ctx_.out.write(";-----------End Track Index Table--------\n");
}

int32_t Song::songTempo(const char* traceFmt) const {
    int32_t tempo = 0;
    for (const Track& t : MMLTracks) {
        if (t.isSubTrack) continue;
        for (const auto& c : t.channels) {
            if (!c) continue;
            if (c->tempo != 0) tempo = c->tempo;
            ctx_.tracef(traceFmt, tempo);
        }
    }
    return tempo;
}

} // namespace plinkfold
