;----------header-----------
hdr:
		.db		LOW(TRACK_IX)
		.db		HIGH(TRACK_IX)
		.db		LOW(PITCH_IX)
		.db		HIGH(PITCH_IX)
		.db		LOW(FREQ_IX)
		.db		HIGH(FREQ_IX)
		.db		LOW(MODU_IX)
		.db		HIGH(MODU_IX)
		.db		LOW(DRUM_TAB)
		.db		HIGH(DRUM_TAB)
		.dw		TEMPO
		.dw		N_WAVES
		.db		LOW(WAVE_BASE)
		.db		HIGH(WAVE_BASE)
;--------end header ---------
Channel003:
		.db		$d4
		.db		$dd
		.db		$ff
		.db		$d0
		.db		$00
		.db		$dc
		.db		$08
		.db		$f1
a_name_of_more_than_thirty_one_characters:
		.db		$f0
		.db		LOW(Channel003)
		.db		HIGH(Channel003)
two words:
a-b:
x.y:
		.db		$10
		.db		$30
café:
		.db		$30
		.db		$30
		.db		$ff

PITCH_IX:		=		$0000
FREQ_IX:		=		$0000
MODU_IX:		=		$0000
DRUM_TAB:		=		$0000
TEMPO:			=		$0000
WAVE_BASE:		=		$0000
N_WAVES:		=		0

;--------Begin 6--------
6:
		.db		$01
		.db		LOW(a_name_of_more_than_thirty_one_characters)
		.db		HIGH(a_name_of_more_than_thirty_one_characters)
;--------End 6--------

;-----------Track Index Table------------
TRACK_IX:
		.db		LOW(6)
		.db		HIGH(6)
;-----------End Track Index Table--------
