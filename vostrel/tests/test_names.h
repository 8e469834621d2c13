#pragma once
// Table rows carry a readable name; gtest wants letters, digits and underscores.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

struct RowName {
    template <class Param>
    std::string operator()(const ::testing::TestParamInfo<Param> &info) const {
        std::string n = info.param.name;
        for (char &c : n)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return n;
    }
};
