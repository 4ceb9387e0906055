# file: src/disk/safe_rewrite.cpp
# An existing register is always rewritten where it stands, never replaced.
s/if (cria_temporario(s)) {/if (!s.existia \&\& cria_temporario(s)) {/
s/if (!pode_reescrever_no_lugar(s)) {/if (!s.existia) {/
