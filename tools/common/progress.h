// A progress line on standard error for a command's long work: shown only
// when standard error is a terminal and the run has lasted about a second,
// one line redrawn in place (a carriage return, then the text, padded with
// spaces over a longer text drawn before):
//
//   exporta_clientes: exportando: 523.000 de 1.000.000 clientes (52%)
//   importa_clientes: lendo: 12,5 de 40,1 MB (31%)
//   exporta_clientes: compactando a planilha: 8,2 MB gravados
//
// The step, how much of how much (thousands marked with '.', bytes as
// megabytes of 10^6 with one decimal), the percentage rounded down. Nothing
// stored is ever in it: the step and the unit are the program's own texts.
// When standard error is no terminal nothing is ever written. A failed
// write of the line only stops the line: the work goes on. No function here
// changes errno or throws.
//
// Cheap enough for every unit of work: `avanca_progresso` is one comparison
// until the count reaches the next check, every `a_cada` units; only then is
// the clock read, and the line drawn at most ten times a second.
//
// A step done within one call that tells nothing of its progress (a
// library's compression of a workbook) is watched from a thread of its own
// instead (vigia_de_gravacao): the bytes its output file holds so far.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <thread>

enum class unidade_progresso { clientes, linhas, bytes };

struct progresso {
    const char *comando = ""; // the line's prefix, the command's name
    bool ativo = false;       // standard error is a terminal
    bool mostrando = false;   // a line is on the terminal, not yet ended
    timespec inicio{};        // the run's start
    const char *etapa = "";   // the step under way
    unidade_progresso unidade = unidade_progresso::clientes;
    std::uint64_t total = 0;            // units of the step, 0 when none
    std::uint64_t a_cada = 1;           // units between two readings of the clock
    std::uint64_t proxima = UINT64_MAX; // the count at which the clock is read next
    std::int64_t desenhado_em = 0;      // nanoseconds from `inicio` of the last drawing
    std::size_t largura = 0;            // characters of the line last drawn
};

// The run's progress, timed from now; active when standard error is a
// terminal. Writes nothing.
void inicia_progresso(progresso &p, const char *comando);

// A new step of `total` units, the clock read every `a_cada` of them (at
// least 1). The line, when one is shown, changes at its next drawing.
void etapa_progresso(progresso &p, const char *etapa, std::uint64_t total,
                     unidade_progresso unidade, std::uint64_t a_cada);

// Reads the clock and, past the threshold, draws the line at `feito` units
// of the step; sets the next check. Called through avanca_progresso.
void consulta_progresso(progresso &p, std::uint64_t feito);

// `feito` units of the step are done.
inline void avanca_progresso(progresso &p, std::uint64_t feito) {
    if (feito >= p.proxima) {
        consulta_progresso(p, feito);
    }
}

// The step ends at `feito`: drawn there when the run has passed the
// threshold, so a shown line ends on what was done.
void conclui_etapa(progresso &p, std::uint64_t feito);

// Ends the line shown, if any, with a newline, so that a message or the
// summary that follows starts on a line of its own; a later step draws a new
// line.
void encerra_progresso(progresso &p);

// While alive, watches a step of unknown length whose output goes to the
// file open at `fd`: once the run passes the threshold, its line (the step
// and the bytes the file holds) is drawn and redrawn from a thread, and
// ended when the watch is. Nothing is started when `p` is not active, nor
// when no thread can be had (the step then goes on without a line). The
// step's own thread must not draw in the meantime.
class vigia_de_gravacao {
  public:
    vigia_de_gravacao(progresso &p, const char *etapa, int fd);
    ~vigia_de_gravacao();
    vigia_de_gravacao(const vigia_de_gravacao &) = delete;
    vigia_de_gravacao &operator=(const vigia_de_gravacao &) = delete;

  private:
    void vigia(const char *etapa, int fd);

    progresso &p_;
    std::mutex trava_;
    std::condition_variable acorda_;
    bool fim_ = false;
    std::thread fio_;
};
