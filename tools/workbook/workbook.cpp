#include "workbook/workbook.h"

#include "workbook/memory_zip.h"
#include "workbook/ods_sheets.h"
#include "workbook/xlsx_sheets.h"

bool le_pasta_de_trabalho(std::string_view dados, const ao_ler_linha &por_linha, info_pasta &info,
                          std::string &motivo, const ao_ler_bytes &ao_ler) {
    info = info_pasta{};
    pasta_de_trabalho::arquivo_zip zip(dados, ao_ler ? &ao_ler : nullptr);
    if (!zip.zip) {
        motivo = "arquivo ZIP danificado ou incompleto";
        return false;
    }
    if (!zip.defeito.empty()) {
        motivo = zip.defeito;
        return false;
    }
    if (zip.tem("[Content_Types].xml")) {
        info.tipo = tipo_pasta::xlsx;
        return pasta_de_trabalho::le_xlsx(zip, por_linha, info, motivo);
    }
    if (zip.tem("mimetype")) {
        std::string tipo;
        if (!pasta_de_trabalho::le_tipo_mime(zip, tipo, motivo))
            return false;
        if (tipo != pasta_de_trabalho::tipo_mime_ods) {
            motivo = "é um documento OpenDocument mas não uma planilha";
            return false;
        }
        info.tipo = tipo_pasta::ods;
        return pasta_de_trabalho::le_ods(zip, por_linha, info, motivo);
    }
    motivo = "arquivo ZIP que não é uma pasta de trabalho .xlsx nem .ods";
    return false;
}
