#pragma once
// The plug-in package: the maker's company name and the package name, from which the user folders are
// built, and an optional sub-folder.

#include "core/CharString.h"

namespace Tarsk::Audio::Plugin
{

class IPackageInfo
{
public:
    // Each never null.
    virtual const char* GetCompanyName() const = 0;
    virtual const char* GetPackageName() const = 0;
    virtual const char* GetPackageSubFolder() const = 0;
    virtual ~IPackageInfo() {}
};

class CPackageInfo : public virtual IPackageInfo
{
public:
    explicit CPackageInfo(const char* companyName = "", const char* packageName = "",
                          const char* packageSubFolder = "");
    CPackageInfo(const CPackageInfo& other);
    ~CPackageInfo() override;

    CPackageInfo& operator=(const CPackageInfo& other);

    const char* GetCompanyName() const override { return m_companyName.GetCString(); }
    const char* GetPackageName() const override { return m_packageName.GetCString(); }
    const char* GetPackageSubFolder() const override { return m_packageSubFolder.GetCString(); }

    void Assign(const IPackageInfo& other);

private:
    Core::CCharString m_companyName;
    Core::CCharString m_packageName;
    Core::CCharString m_packageSubFolder;
};

}  // namespace Tarsk::Audio::Plugin
