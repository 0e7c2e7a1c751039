# Run by CPack once the ZIP's files are staged (stripped), before it packs them: writes
# SHA256SUMS.txt beside them, the SHA-256 of every other file in the ZIP, one line each in the
# form that sha256sum -c reads ("HASH  PATH", paths below the ZIP's folder, sorted).
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${root}" "${root}/*")
list(REMOVE_ITEM files SHA256SUMS.txt)
list(SORT files)
set(sums "")
foreach(file IN LISTS files)
    file(SHA256 "${root}/${file}" hash)
    string(APPEND sums "${hash}  ${file}\n")
endforeach()
file(WRITE "${root}/SHA256SUMS.txt" "${sums}")
