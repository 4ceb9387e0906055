// The terminal the program runs on, and the signals that end or stop a run.
//
// When standard input is a terminal its mode is read once, at start, and put
// back on every way out. Between reads the terminal stays in that line mode;
// only while a single key is awaited are ICANON and ECHO cleared (VMIN 1,
// VTIME 0). ISIG, ICRNL and output post-processing are never touched. Modes
// are switched with TCSANOW, so keys typed ahead stay queued.
//
// SIGINT, SIGTERM, SIGHUP and SIGQUIT are only recorded: the handler writes a
// byte to a pipe that every wait for input also watches, so the pending read
// returns and the run can end in order before the process ends by the same
// signal. SIGTSTP in single-key mode puts the line mode back before the
// process stops; SIGCONT brings single-key mode back and is recorded, so
// that the pending read can show its screen again. SIGPIPE is ignored, so a
// console that goes away shows up as a failed write.
#pragma once

namespace terminal {

// Reads the terminal mode and installs the signal handlers. Once, at start.
void inicia();

bool entrada_eh_terminal();
bool saida_eh_terminal();

// Single-key mode for the wait of one key, and back to the line mode.
void modo_tecla();
void modo_linha();

// Puts the terminal back as it was found at start.
void restaura();

// Whether the process was continued after a stop since the last call; the
// call clears it.
bool foi_continuado();

// The first ending signal received, or 0.
int sinal_recebido();

// Read end of the pipe that becomes readable once an ending signal arrived.
int aviso_de_sinal();

// Ends the process by the recorded signal when there is one, else with
// `status`. The terminal must already be restored.
[[noreturn]] void termina_processo(int status);

} // namespace terminal
