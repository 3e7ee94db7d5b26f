Channel006:
		.db		$d4
		.db		$dd
		.db		$ff
		.db		$d0
		.db		$00
		.db		$dc
		.db		$08
		.db		$f1
lead:
		.db		$f0
		.db		LOW(Channel006)
		.db		HIGH(Channel006)
		.db		$dc
		.db		$18
		.db		$80
		.db		$30
		.db		$10
		.db		$30
		.db		$30
		.db		$30
		.db		$50
		.db		$30
		.db		$60
		.db		$30
		.db		$80
		.db		$30
		.db		$a0
		.db		$30
		.db		$c0
		.db		$30
		.db		$d8
		.db		$10
		.db		$30
		.db		$10
		.db		$c0
		.db		$e3
		.db		$02
		.db		$10
		.db		$30
		.db		$30
		.db		$30
		.db		$50
		.db		$30
		.db		$60
		.db		$30
		.db		$e4
		.db		$10
		.db		$60
		.db		$10
		.db		$60
		.db		$ff
bass:
		.db		$f0
		.db		LOW(Channel006)
		.db		HIGH(Channel006)
		.db		$dc
		.db		$18
		.db		$00
		.db		$30
		.db		$10
		.db		$c0
		.db		$10
		.db		$c0
		.db		$10
		.db		$c0
		.db		$10
		.db		$c0
		.db		$10
		.db		$c0
		.db		$ff
Channel007:
		.db		$d4
		.db		$dd
		.db		$ff
		.db		$d0
		.db		$00
		.db		$dc
		.db		$08
		.db		$f1
tune:
		.db		$f0
		.db		LOW(Channel007)
		.db		HIGH(Channel007)
		.db		$dc
		.db		$18
		.db		$10
		.db		$30
		.db		$30
		.db		$30
		.db		$50
		.db		$30
		.db		$60
		.db		$30
		.db		$10
		.db		$26
		.db		$10
		.db		$26
		.db		$10
		.db		$26
		.db		$10
		.db		$26
		.db		$10
		.db		$26
		.db		$10
		.db		$30
		.db		$30
		.db		$30
		.db		$50
		.db		$30
		.db		$60
		.db		$30
		.db		$10
		.db		$30
		.db		$30
		.db		$30
		.db		$50
		.db		$30
		.db		$60
		.db		$30
		.db		$80
		.db		$30
		.db		$10
		.db		$c0
		.db		$ff
Channel008:
		.db		$d4
		.db		$dd
		.db		$ff
		.db		$d0
		.db		$00
		.db		$dc
		.db		$08
		.db		$f1
melody:
		.db		$f0
		.db		LOW(Channel008)
		.db		HIGH(Channel008)
		.db		$dc
		.db		$18
		.db		$80
		.db		$30
		.db		$10
		.db		$30
		.db		$30
		.db		$30
		.db		$50
		.db		$30
		.db		$60
		.db		$30
		.db		$10
		.db		$30
		.db		$30
		.db		$30
		.db		$50
		.db		$30
		.db		$60
		.db		$30
		.db		$ff
low:
		.db		$f0
		.db		LOW(Channel008)
		.db		HIGH(Channel008)
		.db		$dc
		.db		$18
		.db		$10
		.db		$c0
		.db		$10
		.db		$c0
		.db		$10
		.db		$c0
		.db		$ff
pad:
		.db		$f0
		.db		LOW(Channel008)
		.db		HIGH(Channel008)
		.db		$dc
		.db		$18
		.db		$10
		.db		$60
		.db		$10
		.db		$60
		.db		$10
		.db		$c0
		.db		$10
		.db		$c0
		.db		$ff

PITCH_IX:		=		$0000
FREQ_IX:		=		$0000
MODU_IX:		=		$0000
DRUM_TAB:		=		$0000
TEMPO:			=		$0000
WAVE_BASE:		=		$0000
N_WAVES:		=		0

;--------Begin pickup--------
pickup:
		.db		$03
		.db		LOW(lead)
		.db		HIGH(lead)
		.db		LOW(bass)
		.db		HIGH(bass)
;--------End pickup--------

;--------Begin wrong--------
wrong:
		.db		$01
		.db		LOW(tune)
		.db		HIGH(tune)
;--------End wrong--------

;--------Begin step--------
step:
		.db		$07
		.db		LOW(melody)
		.db		HIGH(melody)
		.db		LOW(low)
		.db		HIGH(low)
		.db		LOW(pad)
		.db		HIGH(pad)
;--------End step--------

;-----------Track Index Table------------
TRACK_IX:
		.db		LOW(pickup)
		.db		HIGH(pickup)
		.db		LOW(wrong)
		.db		HIGH(wrong)
		.db		LOW(step)
		.db		HIGH(step)
;-----------End Track Index Table--------
