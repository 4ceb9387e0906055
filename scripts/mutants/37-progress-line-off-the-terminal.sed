# file: tools/common/progress.cpp
# The progress line drawn whatever standard error is: into a log file or a
# pipe, where it is only noise among the messages.
s/p\.ativo = isatty(STDERR_FILENO) == 1;/p.ativo = true;/
