/*----------------------------------------------------------------*/
/* sngInit.c - song initialisation for the PC Engine sound BIOS   */
/* Written by plinkfold from the song's MML source.               */
/* Do not edit: compile the song again to change it.              */
/*----------------------------------------------------------------*/
/* Call sngInit() once before the first track is played.          */
/*----------------------------------------------------------------*/
/* sngInit() hands psg_bios the bank of the song data, the track  */
/* index table, the waveforms, the pitch envelopes, the volume    */
/* envelopes, the modulation tables, the percussion table and the */
/* song tempo. The includes after it place the song data in ROM.  */
/* The song tables are in the .asm file(s) included below.        */
/*----------------------------------------------------------------*/
/* Enjoy making music!                                            */
/* Share the sounds and effects you make with other musicians.    */
/*----------------------------------------------------------------*/


sngInit()
{
#asm
;-----------------
; set bank values 
;
	lda 	#$03
	sta	<_dh
	lda	#BANK(_sngBank1)
	sta	<_al
	stz	<_ah
	jsr	psg_bios

;--------------------------------
; set track index table location 
;
	lda    #$04
	sta    <_dh
	lda	#LOW(TRACK_IX)
	sta	<_al
	lda	#HIGH(TRACK_IX)
	sta	<_ah
	jsr	psg_bios

#endasm
}
/*---------------------------------*/
/* includes for song data          */
/*---------------------------------*/

#asm
    .data
    .bank   9
    .org    $8000
_sngBank1:
    .include  "song.asm"
    .code

#endasm
