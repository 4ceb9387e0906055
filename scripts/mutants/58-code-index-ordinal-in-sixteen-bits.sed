# file: tools/import/update.cpp
# The register's index of codes keeps each record's ordinal in 16 bits:
# right for a register of 65,535 clients, a row of any later one compared
# with some other client.
s/v = v == 0 ? static_cast<std::uint32_t>(i) + 1 : v | varios;/v = v == 0 ? static_cast<std::uint16_t>(i) + 1u : v | varios;/
