Channel000:
		.db		$db
		.db		$96
		.db		$dc
		.db		$0a
		.db		$f1
		.db		$ff
riff:
		.db		$10
		.db		$18
		.db		$30
		.db		$18
		.db		$50
		.db		$18
		.db		$f1
		.db		$ff
		.db		$f1
		.db		$ff
		.db		$f1
		.db		$ff
		.db		$f1
		.db		$ff
		.db		$f1
		.db		$ff
bass_2:
		.db		$d0
		.db		$06
		.db		$17
		.db		$e3
		.db		$02
		.db		$33
		.db		$e4
		.db		$f1
		.db		$ff
Channel001:
		.db		$f0
		.db		LOW(Channel000)
		.db		HIGH(Channel000)
		.db		$f0
		.db		LOW(riff)
		.db		HIGH(riff)
		.db		$f0
		.db		LOW(bass_2)
		.db		HIGH(bass_2)
		.db		$13
		.db		$ff
Channel002:
		.db		$f0
		.db		LOW(Channel000)
		.db		HIGH(Channel000)
		.db		$f0
		.db		LOW(riff)
		.db		HIGH(riff)
		.db		$ff
Channel003:
		.db		$f1
		.db		$ff
tail:
		.db		$10
		.db		$30
		.db		$f0
		.db		LOW(riff)
		.db		HIGH(riff)
		.db		$f1
		.db		$ff
Channel004:
		.db		$f0
		.db		LOW(Channel003)
		.db		HIGH(Channel003)
		.db		$f0
		.db		LOW(tail)
		.db		HIGH(tail)
		.db		$f0
		.db		LOW(riff)
		.db		HIGH(riff)
		.db		$db
		.db		$82
		.db		$ff

PITCH_IX:		=		$0000
FREQ_IX:		=		$0000
MODU_IX:		=		$0000
DRUM_TAB:		=		$0000
TEMPO:			=		$0082
WAVE_BASE:		=		$0000
N_WAVES:		=		0

;--------Begin main--------
main:
		.db		$03
		.db		LOW(Channel001)
		.db		HIGH(Channel001)
		.db		LOW(Channel002)
		.db		HIGH(Channel002)
;--------End main--------

;--------Begin Track000--------
Track000:
		.db		$04
		.db		LOW(Channel004)
		.db		HIGH(Channel004)
;--------End Track000--------

;-----------Track Index Table------------
TRACK_IX:
		.db		LOW(main)
		.db		HIGH(main)
		.db		LOW(Track000)
		.db		HIGH(Track000)
;-----------End Track Index Table--------
