// The screen room declaring a call of the C library by hand.
extern "C" int isatty(int);

int outputIsTerminal() { return isatty(1); }
