Channel011:
		.db		$d4
		.db		$dd
		.db		$ff
		.db		$d0
		.db		$00
		.db		$dc
		.db		$08
		.db		$f1
bass:
		.db		$f0
		.db		LOW(Channel011)
		.db		HIGH(Channel011)
		.db		$10
		.db		$30
		.db		$ff

PITCH_IX:		=		$0000
FREQ_IX:		=		$0000
MODU_IX:		=		$0000
DRUM_TAB:		=		$0000
TEMPO:			=		$0000
WAVE_BASE:		=		$0000
N_WAVES:		=		0

;--------Begin intro--------
intro:
		.db		$00
;--------End intro--------

;--------Begin intro2--------
intro2:
		.db		$00
;--------End intro2--------

;--------Begin th--------
th:
		.db		$00
;--------End th--------

;--------Begin 6--------
6:
		.db		$00
;--------End 6--------

;--------Begin ING--------
ING:
		.db		$00
;--------End ING--------

;--------Begin Track000--------
Track000:
		.db		$00
;--------End Track000--------

;--------Begin Track001--------
Track001:
		.db		$00
;--------End Track001--------

;--------Begin Track002--------
Track002:
		.db		$00
;--------End Track002--------

;--------Begin SubTr000--------
SubTr000:
		.db		$80
;--------End SubTr000--------

;--------Begin S--------
S:
		.db		$80
;--------End S--------

;--------Begin S--------
S:
		.db		$00
;--------End S--------

;--------Begin Track003--------
Track003:
		.db		$02
		.db		LOW(bass)
		.db		HIGH(bass)
;--------End Track003--------

;-----------Track Index Table------------
TRACK_IX:
		.db		LOW(intro)
		.db		HIGH(intro)
		.db		LOW(intro2)
		.db		HIGH(intro2)
		.db		LOW(th)
		.db		HIGH(th)
		.db		LOW(6)
		.db		HIGH(6)
		.db		LOW(ING)
		.db		HIGH(ING)
		.db		LOW(Track000)
		.db		HIGH(Track000)
		.db		LOW(Track001)
		.db		HIGH(Track001)
		.db		LOW(Track002)
		.db		HIGH(Track002)
		.db		LOW(SubTr000)
		.db		HIGH(SubTr000)
		.db		LOW(S)
		.db		HIGH(S)
		.db		LOW(S)
		.db		HIGH(S)
		.db		LOW(Track003)
		.db		HIGH(Track003)
;-----------End Track Index Table--------
