# Records are dicts and static arrays lists; both are copied where Pascal copies
# them (value parameters and the assignment of the result).
def step(v, a):
    v = dict(v)
    a = list(a)
    result = {"x": 0, "y": 0, "z": 0}
    result["x"] = (v["x"] + a[0]) % 100003
    result["y"] = (v["y"] + a[1]) % 100019
    result["z"] = (v["z"] + a[2] + a[3]) % 1000
    return result


def main():
    v = {"x": 0, "y": 0, "z": 0}
    a = [1, 2, 3, 4]
    for i in range(1, 1000001):
        v = dict(step(v, a))
        a[i % 4] = i % 7
    print(str(v["x"]) + " " + str(v["y"]) + " " + str(v["z"]))


main()
