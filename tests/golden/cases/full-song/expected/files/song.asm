Channel000:
		.db		$db
		.db		$8c
		.db		$f1
		.db		$ff
riff:
		.db		$10
		.db		$18
		.db		$30
		.db		$18
		.db		$50
		.db		$18
		.db		$80
		.db		$18
		.db		$f1
		.db		$ff
melody:
		.db		$f0
		.db		LOW(Channel000)
		.db		HIGH(Channel000)
		.db		$e5
		.db		$01
		.db		$e6
		.db		$00
		.db		$e7
		.db		$00
		.db		$e8
		.db		$0a
		.db		$ea
		.db		$00
		.db		$dc
		.db		$14
		.db		$d4
loop:
		.db		$f0
		.db		LOW(riff)
		.db		HIGH(riff)
		.db		$d8
		.db		$10
		.db		$30
		.db		$d9
		.db		$a0
		.db		$30
		.db		$e3
		.db		$02
		.db		$80
		.db		$18
		.db		$60
		.db		$18
		.db		$e4
		.db		$50
		.db		$60
		.db		$ef
		.db		LOW(loop)
		.db		HIGH(loop)
		.db		$ff
bassline:
		.db		$f0
		.db		LOW(Channel000)
		.db		HIGH(Channel000)
		.db		$e5
		.db		$00
		.db		$e6
		.db		$01
		.db		$d2
		.db		$dd
		.db		$f8
		.db		$10
		.db		$30
		.db		$10
		.db		$30
		.db		$80
		.db		$30
		.db		$80
		.db		$30
		.db		$ff
drums:
		.db		$f0
		.db		LOW(Channel000)
		.db		HIGH(Channel000)
		.db		$f8
		.db		$01
		.db		$10
		.db		$18
		.db		$30
		.db		$18
		.db		$70
		.db		$18
		.db		$10
		.db		$18
		.db		$ff
Channel001:
		.db		$d4
		.db		$dd
		.db		$ff
		.db		$d0
		.db		$00
		.db		$dc
		.db		$08
		.db		$f1
Channel002:
		.db		$f0
		.db		LOW(Channel001)
		.db		HIGH(Channel001)
		.db		$10
		.db		$0c
		.db		$30
		.db		$0c
		.db		$50
		.db		$0c
		.db		$60
		.db		$0c
		.db		$80
		.db		$0c
		.db		$a0
		.db		$0c
		.db		$c0
		.db		$0c
		.db		$d8
		.db		$10
		.db		$0c
		.db		$ff
WAVE_TAB:
bass:					;0
	.db		$00
	.db		$04
	.db		$08
	.db		$0c
	.db		$10
	.db		$14
	.db		$18
	.db		$1c
	.db		$1f
	.db		$1b
	.db		$17
	.db		$13
	.db		$0f
	.db		$0b
	.db		$07
	.db		$03
	.db		$00
	.db		$04
	.db		$08
	.db		$0c
	.db		$10
	.db		$14
	.db		$18
	.db		$1c
	.db		$1f
	.db		$1b
	.db		$17
	.db		$13
	.db		$0f
	.db		$0b
	.db		$07
	.db		$03
;----- end bass ----
lead:					;1
	.db		$1f
	.db		$1f
	.db		$1f
	.db		$1f
	.db		$1f
	.db		$1f
	.db		$1f
	.db		$1f
	.db		$1f
	.db		$1f
	.db		$1f
	.db		$1f
	.db		$1f
	.db		$1f
	.db		$1f
	.db		$1f
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
	.db		$00
;----- end lead ----
;-----end WAVE_TAB -----

PITCH_TAB:
drop:				; 0
	.db	$00
	.db	$ff
	.db	$fe
	.db	$fc
	.db	$f8
	.db	$80
;----- end drop ----
;----end PITCH_TAB----

FREQ_TAB:
pluck:					;0
	.db	$FB
	.db	$14
	.db	$00
	.db	$FC
	.db	$1f
	.db	$00
	.db	$04
	.db	$fe
	.db	$ff
	.db	$08
	.db	$ff
	.db	$ff
	.db	$ff
;---- end pluck -----
pad:					;1
	.db	$FC
	.db	$0a
	.db	$00
	.db	$10
	.db	$01
	.db	$00
	.db	$FC
	.db	$18
	.db	$00
	.db	$ff
;---- end pad -----
;----END FREQ_TAB----

MODU_TAB:
vibrato:					;0
	.db	$00
	.db	$01
	.db	$02
	.db	$01
	.db	$00
	.db	$ff
	.db	$fe
	.db	$ff
	.db	$80
;----- end vibrato ----
;----end MODU_TAB----

;--------percussion-----------
perc000:
	.db	$f0
perc001:
	.db	$f0
perc002:
	.db	$f0
perc003:
	.db	$c0
	.db	$00
	.db	$e0
	.db	$01
	.db	$14
	.db	$d0
	.db	$ff
	.db	$f0
perc004:
	.db	$f0
perc005:
	.db	$c0
	.db	$01
	.db	$e0
	.db	$01
	.db	$b0
	.db	$c8
	.db	$f0
perc006:
	.db	$f0
perc007:
	.db	$f0
perc008:
	.db	$f0
perc009:
	.db	$c0
	.db	$00
	.db	$05
	.db	$f0
perc010:
	.db	$f0
perc011:
	.db	$f0
;--------end percussion-----------
PITCH_IX:
		.db		LOW(drop)
		.db		HIGH(drop)
;----end PITCH_IX----

FREQ_IX:
		.db		LOW(pluck)
		.db		HIGH(pluck)
		.db		LOW(pad)
		.db		HIGH(pad)
;----END FREQ_IX----

MODU_IX:
		.db		LOW(vibrato)
		.db		HIGH(vibrato)
;----end MODU_IX----

DRUM_TAB:
		.db		LOW(perc003)
		.db		HIGH(perc003)
		.db		LOW(perc004)
		.db		HIGH(perc004)
		.db		LOW(perc005)
		.db		HIGH(perc005)
		.db		LOW(perc006)
		.db		HIGH(perc006)
		.db		LOW(perc007)
		.db		HIGH(perc007)
		.db		LOW(perc008)
		.db		HIGH(perc008)
		.db		LOW(perc009)
		.db		HIGH(perc009)
		.db		LOW(perc010)
		.db		HIGH(perc010)
		.db		LOW(perc011)
		.db		HIGH(perc011)
		.db		LOW(perc000)
		.db		HIGH(perc000)
		.db		LOW(perc001)
		.db		HIGH(perc001)
		.db		LOW(perc002)
		.db		HIGH(perc002)
TEMPO:			=		$008c
WAVE_BASE:		=		bass
		.db		LOW(bass)
		.db		HIGH(bass)
		.db		LOW(lead)
		.db		HIGH(lead)
N_WAVES:			=		2

;--------Begin song--------
song:
		.db		$23
		.db		LOW(melody)
		.db		HIGH(melody)
		.db		LOW(bassline)
		.db		HIGH(bassline)
		.db		LOW(drums)
		.db		HIGH(drums)
;--------End song--------

;--------Begin fill--------
fill:
		.db		$81
		.db		LOW(Channel002)
		.db		HIGH(Channel002)
;--------End fill--------

;-----------Track Index Table------------
TRACK_IX:
		.db		LOW(song)
		.db		HIGH(song)
		.db		LOW(fill)
		.db		HIGH(fill)
;-----------End Track Index Table--------
