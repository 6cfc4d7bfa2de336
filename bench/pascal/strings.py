def main():
    s = ""
    for i in range(1, 1000001):
        s = s + chr(65 + i % 26)
    print(str(len(s)) + " " + s[999989:999999])


main()
