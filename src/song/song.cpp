/*
 * Answers questions about the song being built: what to call its current track and channel in
 * messages, and which tempo it ends up with. It also sets default lengths and notes the first use
 * of each instrument and drum.
 */
#include "song/song.h"

namespace plinkfold {

std::string Song::CurrentChannelName() {
    Track* t = CurrentTrack();
    if (t == nullptr) return "!Unknown!";
    // Tested before CurrentChannel(), which returns null both for no selection and for an empty
    // slot.
    if (t->currentChannel == -1) return "Unselected";
    Channel* c = CurrentChannel();
    if (c == nullptr || c->name.empty()) return "UnSet";
    return c->name;
}

std::string Song::CurrentTrackName() const {
    const Track* t = CurrentTrack();
    if (t == nullptr) return "!Unknown!";
    return t->name.empty() ? "Not Set" : t->name;
}

bool Song::SetDefaultLength(int32_t ticks) {
    Track* t = CurrentTrack();
    Channel* ch = CurrentChannel();
    // Checked before either assignment, so a failure changes neither length.
    if (t == nullptr || ch == nullptr || !t->channels[0]) return false;
    ch->defaultLength = ticks;
    t->channels[0]->defaultLength = ticks;
    return true;
}

void SourceFacts::UseInstrument(Instrument kind, int32_t number, const SourcePlace& at) {
    // A repeated use is dropped, so the place kept is that of the first.
    for (const InstrumentUse& u : instrumentUses)
        if (u.kind == kind && u.number == number) return;
    instrumentUses.push_back({kind, number, PositionOf(at)});
}

void SourceFacts::UseDrum(int pitchClass, const SourcePlace& at) {
    for (const DrumUse& u : drumUses)
        if (u.pitchClass == pitchClass) return;
    drumUses.push_back({pitchClass, PositionOf(at)});
}

int32_t Song::SongTempo(const std::function<void(int32_t)>& visit) const {
    int32_t tempo = 0;
    for (const Track& t : MMLTracks) {
        if (t.isSubTrack) continue;
        for (const auto& c : t.channels) {
            if (!c) continue;
            // A zero keeps the tempo before it: channels with 120, 0, 90 show visit 120, 120, 90
            // and return 90. With no tempo set the result is 0.
            if (c->tempo != 0) tempo = c->tempo;
            if (visit) visit(tempo);
        }
    }
    return tempo;
}

} // namespace plinkfold
