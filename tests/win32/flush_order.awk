# Reads a Wine relay log of one patch run and checks the order of its file
# calls, ANSI or wide: a file written (WriteFile on a handle, or the target of
# a copy) is unflushed until FlushFileBuffers on a handle to it; a move must
# take a flushed file, must be write-through, and may put the device file or
# the readme in place only once both of their new files are flushed.
# Prints each broken rule and exits 1 if there was one.

function fail(text) {
    print "flush order: " text
    broken = 1
}

# The quoted strings of a call's arguments, lower-cased (Windows names are
# not case-sensitive), into names[1..]; returns how many.
function quoted(text, names,    count, piece) {
    count = 0
    while (match(text, /L?"[^"]*"/)) {
        piece = substr(text, RSTART, RLENGTH)
        sub(/^L/, "", piece)
        # Wine doubles each backslash; one slash is easier to match.
        gsub(/\\+/, "/", piece)
        names[++count] = tolower(substr(piece, 2, length(piece) - 2))
        text = substr(text, RSTART + RLENGTH)
    }
    return count
}

# The n-th plain argument of a call line, as Wine prints it (hexadecimal).
function argument(text, n,    parts) {
    sub(/^[^(]*\(/, "", text)
    sub(/\) ret=.*$/, "", text)
    split(text, parts, ",")
    return parts[n]
}

# The value of a 32-bit argument; a 64-bit log may show junk above it.
function dword(text,    value, i) {
    text = tolower(substr(text, length(text) > 8 ? length(text) - 7 : 1))
    value = 0
    for (i = 1; i <= length(text); i++) value = value * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
    return value
}

# A file has new bytes that are not yet on the disk.
function wrote(file) {
    unflushed[file] = 1
    written[file] = 1
}

function leaf(path) {
    sub(/^.*\//, "", path)
    return path
}

# A replacement of one of the two files in the device folder (not a backup).
function placesAFile(target) {
    return target !~ /\/saved\/[^\/]*$/ &&
           (leaf(target) == "pk2devicefile.dat" || leaf(target) == "pickit 2 readme.txt")
}

{
    if (!match($0, /^[0-9a-f]+:(Call|Ret)  ?(KERNEL32|KERNELBASE)\.[A-Za-z0-9]+\(/)) next
    thread = substr($0, 1, index($0, ":") - 1)
    call = $0
    sub(/^[^.]*\./, "", call)
    name = substr(call, 1, index(call, "(") - 1)
    returning = $0 ~ /^[0-9a-f]+:Ret /
}

returning && name ~ /^CreateFile[AW]$/ {
    if (match($0, /retval=[0-9a-f]+/)) {
        handle = substr($0, RSTART + 7, RLENGTH - 7)
        if (handle !~ /^f+$/) path[handle] = opening[thread]
    }
    next
}
returning { next }

name ~ /^CreateFile[AW]$/ {
    quoted($0, names)
    opening[thread] = names[1]
    # CREATE_NEW, CREATE_ALWAYS and TRUNCATE_EXISTING make a file new.
    disposition = dword(argument($0, 5))
    if (disposition == 1 || disposition == 2 || disposition == 5) wrote(names[1])
    next
}
name == "WriteFile" {
    handle = argument($0, 1)
    if (handle in path) wrote(path[handle])
    next
}
name ~ /^CopyFile(Ex)?[AW]$/ {
    quoted($0, names)
    wrote(names[2])
    next
}
name == "FlushFileBuffers" {
    handle = argument($0, 1)
    if (handle in path) { unflushed[path[handle]] = 0; flushed[path[handle]] = 1 }
    next
}
name == "CloseHandle" { delete path[argument($0, 1)]; next }
name ~ /^(MoveFile(Ex|WithProgress)?|ReplaceFile)[AW]$/ {
    quoted($0, names)
    from = names[1]
    to = names[2]
    if (name ~ /^ReplaceFile/) { from = names[2]; to = names[1] }
    moves++
    if (!(from in written)) fail("moved " from ", which the log never shows written")
    if (unflushed[from]) fail("moved " from " into place before flushing it")
    flags = 0
    if (name ~ /^MoveFileEx/) flags = dword(argument($0, 3))
    if (name ~ /^MoveFileWithProgress/) flags = dword(argument($0, 5))
    if (int(flags / 8) % 2 != 1) fail("moved " from " without MOVEFILE_WRITE_THROUGH")
    if (placesAFile(to)) {
        placed++
        folder = to
        sub(/[^\/]*$/, "", folder)
        for (fileName in wanted) delete wanted[fileName]
        wanted[folder "pk2devicefile.dat.tmp"] = 1
        wanted[folder "pickit 2 readme.txt.tmp"] = 1
        for (fileName in wanted) {
            if (fileName in placedFrom) continue
            if (!flushed[fileName]) {
                fail("put " to " in place before " fileName " was complete")
            } else if (unflushed[fileName]) {
                fail("put " to " in place while " fileName " was still unflushed")
            }
        }
        placedFrom[from] = 1
    }
    unflushed[to] = unflushed[from]
    flushed[to] = flushed[from]
    written[to] = 1
    delete unflushed[from]
    delete flushed[from]
    delete written[from]
    next
}

END {
    if (placed != 2) fail("the log shows " placed + 0 " files put in place, not the device file and the readme")
    exit broken
}
