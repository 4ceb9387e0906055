# file: tools/importa_clientes.cpp
# The importer goes on in a directory it cannot lock (nor sync after the rename).
s/^    case resultado_trava::sem_trava: \/\/ the identity check at the save still guards it$/&\n    case resultado_trava::diretorio_ilegivel:/
s/^    case resultado_trava::diretorio_ilegivel: {$/    default: {/
