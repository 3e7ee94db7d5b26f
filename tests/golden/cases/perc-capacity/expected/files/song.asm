;--------percussion-----------
perc000:
	.db	$d0
	.db	$30
	.db	$f0
perc001:
	.db	$f0
perc002:
	.db	$f0
perc003:
	.db	$01
	.db	$02
	.db	$03
	.db	$04
	.db	$05
	.db	$06
	.db	$07
	.db	$08
	.db	$09
	.db	$0a
	.db	$0b
	.db	$0c
	.db	$0d
	.db	$0e
	.db	$0f
	.db	$10
	.db	$11
	.db	$12
	.db	$13
	.db	$14
	.db	$15
	.db	$16
	.db	$17
	.db	$18
	.db	$19
	.db	$1a
	.db	$1b
	.db	$1c
	.db	$1d
	.db	$1e
	.db	$1f
	.db	$20
	.db	$21
	.db	$22
	.db	$23
	.db	$24
	.db	$25
	.db	$26
	.db	$27
	.db	$28
	.db	$29
	.db	$2a
	.db	$2b
	.db	$2c
	.db	$2d
	.db	$2e
	.db	$2f
	.db	$30
	.db	$31
	.db	$32
	.db	$33
	.db	$34
	.db	$35
	.db	$36
	.db	$37
	.db	$38
	.db	$39
	.db	$3a
	.db	$3b
	.db	$3c
	.db	$3d
	.db	$3e
	.db	$3f
	.db	$40
	.db	$41
	.db	$42
	.db	$43
	.db	$44
	.db	$45
	.db	$46
	.db	$47
	.db	$48
	.db	$49
	.db	$4a
	.db	$4b
	.db	$4c
	.db	$4d
	.db	$4e
	.db	$4f
	.db	$50
	.db	$f0
perc004:
	.db	$f0
perc005:
	.db	$f0
perc006:
	.db	$f0
perc007:
	.db	$f0
perc008:
	.db	$f0
perc009:
	.db	$f0
perc010:
	.db	$f0
perc011:
	.db	$f0
;--------end percussion-----------

PITCH_IX:		=		$0000
FREQ_IX:		=		$0000
MODU_IX:		=		$0000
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
WAVE_BASE:		=		$0000
N_WAVES:		=		0

;-----------Track Index Table------------
TRACK_IX:
;-----------End Track Index Table--------
