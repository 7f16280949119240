# A picture tree of empty files for the walk benchmarks: FOLDERS folders of FILES files each, in
# album folders of 50, two thirds of the names pictures (.jpg, .png) and a third not (.txt).
#   python3 bench/make_tree.py ROOT FOLDERS FILES
import os
import sys

root, folders, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
kinds = [".jpg", ".png", ".txt"]
for f in range(folders):
    folder = os.path.join(root, f"album{f // 50:03d}", f"event{f:05d}")
    os.makedirs(folder)
    for i in range(files):
        open(os.path.join(folder, f"IMG_{f:05d}_{i:03d}{kinds[i % 3]}"), "w").close()
