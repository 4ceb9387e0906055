# file: src/disk/safe_rewrite.cpp
# Cleaning removes every file whose name starts as a save's new file does.
s/if (eh_sobra(e->d_name, nome) \&\&/if (std::string_view(e->d_name).starts_with("." + std::string(nome)) \&\&/
