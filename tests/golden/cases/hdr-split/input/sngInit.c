/* the user's own init file */
sngInit() { }
