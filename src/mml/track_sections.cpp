/*
 * Turns each track or sub-track header and the channel sections under it into song records and
 * output bytes. A header creates the track together with its channel 0, and the channel lines that
 * follow claim that record or add sound channels 1 to 6. Sound channels begin with a call to
 * channel 0's label, so channel 0's code is written first, either from the source or as a default
 * prologue; the track's channel0Written flag keeps this order. Data lines go to the MML compiler
 * until a line of another kind appears, and the channel loop resumes from that line.
 */
#include "mml/track_sections.h"

#include "format/bytecode.h"
#include "input/header.h"
#include "mml/bars.h"

namespace plinkfold {

namespace bc = format;

int TrackSections::AddTrack(const std::optional<std::string>& name, int32_t number) {
    return AddTrackRecord(name, number, false);
}

int TrackSections::AddSubTrack(const std::optional<std::string>& name, int32_t number) {
    return AddTrackRecord(name, number, true);
}

// Tracks and sub-tracks have separate counters, and a counter moves only when its value is used.
// With nextName at 7 and no name given, a track becomes Track007; a given name leaves the counter
// at 7. A negative number means none was given, and the next free count is taken.
int TrackSections::AddTrackRecord(const std::optional<std::string>& name, int32_t number,
                                  bool sub) {
    KindCounter& counter = sub ? counters_.subTrack : counters_.track;
    Track t;
    t.name = name ? *name : Strprintf(sub ? "SubTr%.3d" : "Track%.3d", counter.nextName++);
    t.number = number < 0 ? counter.nextNumber++ : number;
    t.isSubTrack = sub;
    report_.Trace(sub ? "Adding SubTrack %d [%s]" : "Adding Track %d [%s]", t.number,
                  t.name.c_str());
    // Must be read before the push, after which the list can't be empty.
    bool first = song_.MMLTracks.empty();
    song_.facts.names.push_back({t.name, report_.LineStart(), sub ? "sub-track" : "track"});
    song_.MMLTracks.push_back(std::move(t));
    // Channel 0 exists from the start, so sound channels can copy its settings and a default
    // prologue can be printed from it.
    AddChannel(std::nullopt, 0);
    if (!first) report_.Progress("Added Default Channel 0! (2)");
    return 1;
}

int TrackSections::AddChannel(const std::optional<std::string>& name, int32_t number) {
    Track* t = song_.CurrentTrack();
    if (t == nullptr) {
        report_.LineError("Error: No Tracks Ready");
        return 0;
    }
    if (number < 0 || number > 6) {
        report_.LineError("Error: Bad Channel Number");
        return 0;
    }
    // A sound channel that comes before any channel 0 code causes the default prologue to be
    // written now, ahead of the label that ProcessChannels writes for the new channel. The flag
    // then stops a second prologue.
    if (number > 0 && !t->channel0Written) {
        PrintChannel0();
        t->channel0Written = true;
    }
    auto& slot = t->channels[static_cast<size_t>(number)];
    if (slot) {
        // This slot has been filled since the track was added, so the first channel 0 line lands
        // here and keeps the existing record.
        if (number == 0) {
            // Channel 0's code may be given once, before any sound channel of the track.
            if (!t->channel0Written) return 1;
            report_.LineError("Error: Channel 0 Must Come First");
            return 0;
        }
        report_.LineError("Error: Channel Already Exists. (%d)", number);
        return 0;
    }
    Channel c;
    c.name = name ? *name : Strprintf("Channel%.3d", counters_.nextGeneratedChannel++);
    // A sound channel starts as a copy of channel 0's settings. Its own name is moved aside first
    // because the copy overwrites it.
    if (number > 0 && t->channels[0]) {
        std::string own = std::move(c.name);
        c = *t->channels[0];
        c.name = std::move(own);
    }
    slot = std::move(c);
    t->currentChannel = number;
    return 1;
}

int TrackSections::PrintChannel0() {
    Track* t = song_.CurrentTrack();
    if (t == nullptr) {
        report_.LineError("Error: No Track Selected");
        return 0;
    }
    if (!t->channels[0]) {
        report_.LineError("Error: No Channel 0");
        return 0;
    }
    const Channel& c0 = *t->channels[0];
    t->defaultChannel0 = true;
    out_.OutputLabelCR(c0.name);
    song_.facts.names.push_back(
        {c0.name, report_.LineStart(), "name the compiler gives channel 0"});
    mml_.SetOctave(c0.octave);
    mml_.SetPanning(c0.panLeft, c0.panRight);
    // A positive tempo is written for a main track only; a sub-track with one gets neither tempo
    // nor time base here. At zero or below, both kinds get the time base instead.
    if (c0.tempo > 0) {
        if (!t->isSubTrack) {
            out_.OutputByteCode(bc::kTempo);
            out_.OutputByteCode(c0.tempo);
        }
    } else {
        out_.OutputByteCode(bc::kTimeBase);
        out_.OutputByteCode(c0.timeBase);
    }
    out_.OutputByteCode(bc::kVolume);
    out_.OutputByteCode(c0.volume);
    // Sound channels reach this prologue by a call, so it has to hand control back to them.
    out_.OutputByteCode(bc::kReturn);
    return 1;
}

int TrackSections::ProcessTrack() {
    return ProcessTrackSection(false);
}

int TrackSections::ProcessSubTrack() {
    return ProcessTrackSection(true);
}

int TrackSections::ProcessTrackSection(bool sub) {
    if (!report_.Silent()) {
        report_.Progress(sub ? "Processing Sub Track: " : "Processing Track: ");
        report_.Progress(in_.DumpLine());
    }
    auto h = ParseHeader(in_.LineText(), sub ? Keyword::SubTrack : Keyword::Track);
    if (!h) {
        report_.LineError(sub ? "Error Parsing SubTrack Line" : "Error Parsing Track Line");
        return 0;
    }
    if (sub) {
        AddSubTrack(h->name, h->number);
    } else {
        AddTrack(h->name, h->number);
    }
    in_.ReadNextLine();
    // ProcessChannels leaves the reader on the first line that isn't channel data, so this test
    // sees either the next channel header or the line that ends the track.
    while (ClassifyLine(in_.AtEOF(), in_.LineText()) == kChannelLine) {
        if (ProcessChannels() == 0) {
            report_.LineError("Error Processing Channel Data");
            CheckBarsInStep(*song_.CurrentTrack(), report_);
            return 0;
        }
    }
    CheckBarsInStep(*song_.CurrentTrack(), report_);
    return 1;
}

int TrackSections::ProcessChannels() {
    if (!report_.Silent()) {
        report_.Progress("Processing Channel Section: ");
        report_.Progress(in_.DumpLine());
    }
    auto h = ParseHeader(in_.LineText(), Keyword::Channel);
    bool ok = false;
    if (!h) {
        report_.LineError("Token Mismatch! (expecting %s, got %s)", ".CHANNEL",
                          in_.LineText().data());
    } else if (h->number < 0 || h->number > 6) {
        report_.LineError("Error: Channel Number Out Of Range");
    } else {
        report_.Trace("Adding Channel [%s] %d", h->name ? h->name->c_str() : "(null)", h->number);
        ok = AddChannel(h->name, h->number) != 0;
    }
    if (!ok) {
        report_.LineError("Error Parsing Channel Line");
        return 0;
    }
    Track* t = song_.CurrentTrack();
    if (!report_.Silent())
        report_.Trace("Channel Section: Name [%s] No (%d)", song_.CurrentChannelName().c_str(),
                      song_.CurrentChannelNo());
    // Taken before the reader moves on, so that the name is recorded at the header's position.
    const auto header = report_.LineStart();
    in_.ReadNextLine();
    out_.OutputLabelCR(song_.CurrentChannel()->name);
    song_.facts.names.push_back(
        {song_.CurrentChannel()->name, header,
         t->currentChannel == 0 ? "name the compiler gives channel 0" : "channel"});
    mml_.BeginBlock("channel");
    // Calling channel 0 first puts its settings in effect before the channel's own code runs.
    if (t->currentChannel != 0) {
        out_.OutputByteCode(bc::kCall);
        out_.OutputReference(t->channels[0]->name);
    }
    // From now on AddChannel refuses another channel 0 line in this track and prints no default
    // prologue.
    t->channel0Written = true;
    if (report_.Verbose()) report_.Trace(in_.DumpLine());
    if (!in_.AtEOF()) {
        ProcessDataLines();
    } else {
        EndChannel();
    }
    return 1;
}

int TrackSections::ProcessDataLines() {
    auto isData = [this] { return ClassifyLine(in_.AtEOF(), in_.LineText()) == kDataLine; };
    // A section without data lines still has its block closed and its end byte written.
    if (!isData()) {
        EndChannel();
        return 1;
    }
    do {
        if (mml_.IsLabelLine()) {
            // The check for ignored text runs only if no comment warning was given, so one line
            // doesn't draw both messages.
            if (!mml_.WarnCommentLine()) mml_.WarnLabelText();
            mml_.OutputLabelLine();
        } else if (mml_.IsMacroLine()) {
            mml_.WarnCommentLine();
            // Channel 0's code is closed before the macro is processed, so that a sound channel's
            // call returns rather than running on into what follows.
            if (song_.CurrentChannelNo() == 0) {
                mml_.EndBlock();
                report_.Trace("Adding Channel 0 Return (%s}", song_.CurrentTrackName().c_str());
                out_.OutputByteCode(bc::kReturn);
                report_.Trace("Macro: Ending Channel Data (%s)", song_.CurrentTrackName().c_str());
                out_.OutputByteCode(bc::kEnd);
            }
            mml_.ProcessMacroLine();
        } else {
            mml_.ProcessMMLLine();
        }
        in_.ReadNextLine();
    } while (isData());
    EndChannel();
    return 1;
}

// The traces "(%s}" close with a brace, as they always have: scripts that read traces know them
// so.
void TrackSections::EndChannel() {
    mml_.EndBlock();
    // Channel 0 is called like a routine and needs a return ahead of the end byte; a sound channel
    // gets the end byte alone.
    if (song_.CurrentChannelNo() == 0) {
        report_.Trace("Adding Channel 0 Return (%s}", song_.CurrentTrackName().c_str());
        out_.OutputByteCode(bc::kReturn);
    }
    report_.Trace("Adding Channel %d End (%s}", song_.CurrentChannelNo(),
                  song_.CurrentTrackName().c_str());
    out_.OutputByteCode(bc::kEnd);
}

} // namespace plinkfold
