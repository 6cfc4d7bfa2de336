def main():
    s = 0
    x = 0
    for i in range(1, 10000001):
        x = (x * 31 + i) % 1000003
        if x % 3 == 0:
            s = s + x
        elif x % 5 == 1:
            s = s - 1
        else:
            s = s ^ i
    print(s)


main()
