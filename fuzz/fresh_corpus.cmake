# cmake -DFROM=seeds -DTO=copy -DARTIFACTS=folder -P fresh_corpus.cmake
# Replaces TO with a copy of FROM, so that a fuzzer run adds its finds to the copy and never
# to the seeds in the source tree, and makes the folder for crashing inputs.
file(REMOVE_RECURSE ${TO})
file(COPY ${FROM}/ DESTINATION ${TO})
file(MAKE_DIRECTORY ${ARTIFACTS})
